#pragma once

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>

// The picture every video test camera shows, so that a test can tell what frame n must look like.
//
// GStreamer's test source draws 8 x 8 pixel squares (pattern "checkers-8"), red where the
// square's column plus row is even and green where it is odd, and scrolls the picture left by
// kScrollPerFrame pixels with every frame, wrapping round at the right edge. Frame n of a start is
// the frame whose presentation time is n frame durations after that of frame 0, the first frame
// the camera delivers, so a test reads n from the frame's time.
namespace capture::test_camera {

inline constexpr int kSquare = 8;
inline constexpr int kScrollPerFrame = 2;

struct TColor {
  std::uint8_t r;
  std::uint8_t g;
  std::uint8_t b;
  friend bool operator==(const TColor&, const TColor&) = default;
};

inline constexpr TColor kRed{255, 0, 0};
inline constexpr TColor kGreen{0, 255, 0};

// The index of the frame with time `atime` in a start whose frame 0 had time `first_atime` (units
// of 100 ns) at fps_num / fps_den frames per second, rounded to the nearest frame. A live camera's
// first time is the moment it started, not 0; later frames follow it at exact frame durations.
inline std::int64_t FrameIndex(std::int64_t atime, std::int64_t first_atime, int fps_num,
                               int fps_den) {
  const std::int64_t per_second = std::int64_t{10'000'000} * fps_den;
  return ((atime - first_atime) * fps_num + per_second / 2) / per_second;
}

// Colour of pixel (x, y), 0 <= x < width, of frame n at its own size.
inline TColor PatternColor(std::int64_t n, std::int32_t width, std::int32_t x, std::int32_t y) {
  const std::int64_t column = (x + n * kScrollPerFrame) % width;
  return (column / kSquare + y / kSquare) % 2 == 0 ? kRed : kGreen;
}

// Colour of pixel (x, y) of frame n after the frame has been scaled from width x height to
// out_width x out_height, for a pixel whose centre lies inside one square with every source pixel
// within `margin` pixels of it: such a pixel keeps the square's colour whatever interpolation,
// chroma subsampling or block coding did. nullopt for a pixel near an edge of a square or near the
// seam where the picture wraps round, which may mix two colours.
inline std::optional<TColor> ExpectedColor(std::int64_t n, std::int32_t width, std::int32_t height,
                                           std::int32_t out_width, std::int32_t out_height,
                                           std::int32_t x, std::int32_t y, double margin) {
  const double sx = (x + 0.5) * width / out_width - 0.5;
  const double sy = (y + 0.5) * height / out_height - 0.5;
  const auto first_x = static_cast<std::int32_t>(std::ceil(sx - margin));
  const auto first_y = static_cast<std::int32_t>(std::ceil(sy - margin));
  const auto last_x = static_cast<std::int32_t>(std::floor(sx + margin));
  const auto last_y = static_cast<std::int32_t>(std::floor(sy + margin));
  if (first_x < 0 || first_y < 0 || last_x >= width || last_y >= height)
    return std::nullopt;
  const TColor color = PatternColor(n, width, first_x, first_y);
  for (std::int32_t py = first_y; py <= last_y; ++py) {
    for (std::int32_t px = first_x; px <= last_x; ++px) {
      if (PatternColor(n, width, px, py) != color)
        return std::nullopt;
    }
  }
  return color;
}

// The largest difference of the three channels.
inline int ColorDistance(TColor a, TColor b) {
  const int dr = std::abs(a.r - b.r);
  const int dg = std::abs(a.g - b.g);
  const int db = std::abs(a.b - b.b);
  return dr > dg ? (dr > db ? dr : db) : (dg > db ? dg : db);
}

}  // namespace capture::test_camera
