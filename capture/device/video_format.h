#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace capture {

// One picture format a camera offers: its size, its frame rate and the pixel coding as the
// back end names it ("YUY2", "MJPG", "RGB32", ...). Plain value, any thread.
struct TVideoFormat {
  std::int32_t width = 0;
  std::int32_t height = 0;
  double frames_per_second = 0;  // 0: the camera does not tell
  std::string pixel_format;      // empty: the camera does not tell

  bool operator==(const TVideoFormat&) const = default;
};

// The offered format nearest to `width` x `height`: the least sum of the differences in width
// and height; among equals the higher rate, then the one listed first. -1 when `formats` is
// empty.
int NearestFormat(const std::vector<TVideoFormat>& formats, std::int32_t width,
                  std::int32_t height);

// "640x480 30 fps YUY2": the size, the rate (up to two decimals, without trailing zeros; left
// out when unknown) and the coding (left out when unknown).
std::string FormatText(const TVideoFormat& format);

}  // namespace capture
