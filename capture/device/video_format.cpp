#include "capture/device/video_format.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace capture {

int NearestFormat(const std::vector<TVideoFormat>& formats, std::int32_t width,
                  std::int32_t height) {
  int best = -1;
  std::int64_t best_distance = 0;
  for (std::size_t i = 0; i < formats.size(); ++i) {
    const TVideoFormat& format = formats[i];
    const std::int64_t distance = std::llabs(static_cast<std::int64_t>(format.width) - width) +
                                  std::llabs(static_cast<std::int64_t>(format.height) - height);
    if (best < 0 || distance < best_distance ||
        (distance == best_distance &&
         format.frames_per_second > formats[static_cast<std::size_t>(best)].frames_per_second)) {
      best = static_cast<int>(i);
      best_distance = distance;
    }
  }
  return best;
}

std::string FormatText(const TVideoFormat& format) {
  std::string text = std::to_string(format.width) + "x" + std::to_string(format.height);
  if (format.frames_per_second > 0) {
    char rate[32];
    std::snprintf(rate, sizeof rate, "%.2f", std::round(format.frames_per_second * 100) / 100);
    std::string digits = rate;
    while (digits.back() == '0')
      digits.pop_back();
    if (digits.back() == '.')
      digits.pop_back();
    text += " " + digits + " fps";
  }
  if (!format.pixel_format.empty())
    text += " " + format.pixel_format;
  return text;
}

}  // namespace capture
