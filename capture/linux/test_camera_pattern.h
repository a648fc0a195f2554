#pragma once

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <vector>

// The picture every video test camera shows, so that a test can tell what frame n must look like.
//
// GStreamer's test source draws 8 x 8 pixel squares (pattern "checkers-8"), red where the
// square's column plus row is even and green where it is odd, and scrolls the picture left by
// kScrollPerFrame pixels with every frame, wrapping round at the right edge. Frame n of a start is
// the frame whose presentation time is n frame durations after that of frame 0, the first frame
// the camera sends (TLinuxVideoCaptureDevice::FirstFrameTime), so a test reads n from the frame's
// time. The picture repeats every 16 / kScrollPerFrame frames where the width is a multiple of 16.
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

// Colour of pixel (x, y) of frame n after the frame has been scaled from width x height to
// out_width x out_height, for a pixel whose centre lies inside one square with every source pixel
// within `margin` pixels of it: such a pixel keeps the square's colour whatever interpolation,
// chroma subsampling or block coding did. nullopt for a pixel near an edge of a square or near the
// seam where the picture wraps round, which may mix two colours.
//
// A square's colour is the parity of its column plus that of its row, so a pixel keeps it exactly
// when the source pixels near it share their column parity and their row parity. For one pixel
// use ExpectedColor; TExpectedPicture works every column and row out once for a whole picture.
namespace detail {

// The parity shared by the square columns (or rows) of the source pixels within `margin` of
// output position `out` (scaled from `size` to `out_size`, shifted by `shift` and wrapping);
// -1 when they differ or fall outside the picture.
inline int SharedParity(std::int64_t shift, std::int32_t size, std::int32_t out_size,
                        std::int32_t out, double margin) {
  const double source = (out + 0.5) * size / out_size - 0.5;
  const auto first = static_cast<std::int32_t>(std::ceil(source - margin));
  const auto last = static_cast<std::int32_t>(std::floor(source + margin));
  if (first < 0 || last >= size)
    return -1;
  int parity = -1;
  for (std::int32_t p = first; p <= last; ++p) {
    const auto square = static_cast<int>(((p + shift) % size) / kSquare % 2);
    if (parity >= 0 && square != parity)
      return -1;
    parity = square;
  }
  return parity;
}

inline TColor ColorOfParity(int parity) {
  return parity == 0 ? kRed : kGreen;
}

}  // namespace detail

inline std::optional<TColor> ExpectedColor(std::int64_t n, std::int32_t width, std::int32_t height,
                                           std::int32_t out_width, std::int32_t out_height,
                                           std::int32_t x, std::int32_t y, double margin) {
  const int column = detail::SharedParity(n * kScrollPerFrame, width, out_width, x, margin);
  const int row = detail::SharedParity(0, height, out_height, y, margin);
  if (column < 0 || row < 0)
    return std::nullopt;
  return detail::ColorOfParity((column + row) % 2);
}

// ExpectedColor for every pixel of one picture, worked out per column and per row.
class TExpectedPicture {
 public:
  TExpectedPicture(std::int64_t n, std::int32_t width, std::int32_t height, std::int32_t out_width,
                   std::int32_t out_height, double margin) {
    columns_.reserve(static_cast<std::size_t>(out_width));
    for (std::int32_t x = 0; x < out_width; ++x)
      columns_.push_back(detail::SharedParity(n * kScrollPerFrame, width, out_width, x, margin));
    rows_.reserve(static_cast<std::size_t>(out_height));
    for (std::int32_t y = 0; y < out_height; ++y)
      rows_.push_back(detail::SharedParity(0, height, out_height, y, margin));
  }

  std::optional<TColor> At(std::int32_t x, std::int32_t y) const {
    const int column = columns_[static_cast<std::size_t>(x)];
    const int row = rows_[static_cast<std::size_t>(y)];
    if (column < 0 || row < 0)
      return std::nullopt;
    return detail::ColorOfParity((column + row) % 2);
  }

 private:
  std::vector<int> columns_;
  std::vector<int> rows_;
};

// The largest difference of the three channels.
inline int ColorDistance(TColor a, TColor b) {
  const int dr = std::abs(a.r - b.r);
  const int dg = std::abs(a.g - b.g);
  const int db = std::abs(a.b - b.b);
  return dr > dg ? (dr > db ? dr : db) : (dg > db ? dg : db);
}

}  // namespace capture::test_camera
