#pragma once

// The picture the virtual camera sends, defined once for the camera and for the tests that
// check what reached the program. Portable: no platform header, any thread.
//
// Pictures. Layout of frame n (width and height even):
//   - the top eighth of the rows is the frame counter: 16 cells of equal, even width, the
//     most significant bit on the left, white for 1 and black for 0; the rest of the band is
//     grey;
//   - the middle rows are eight colour bars that move one bar to the left per frame;
//   - the bottom quarter is a grey ramp from left to right that moves four levels per frame.
// Every pixel pair (x, x + 1) and every row pair (y, y + 1) starting at an even coordinate
// has one colour, so the shared chroma of YUY2 and NV12 loses nothing and a linear halving of the
// picture gives back the pattern exactly.

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace capture::virtual_camera {

// The picture formats (MJPG: each frame a JPEG picture), and PCM16 for a virtual audio input
// (16-bit signed samples).
enum class TPatternFormat { RGB32, YUY2, PCM16, NV12, MJPG };

struct TRgb {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  bool operator==(const TRgb&) const = default;
};

struct TYuv {
  std::uint8_t y = 0;
  std::uint8_t u = 0;
  std::uint8_t v = 0;
};

inline constexpr int kCounterBits = 16;
inline constexpr std::uint32_t kCounterMask = (1u << kCounterBits) - 1;
// Largest difference per channel between the pixel a YUY2 or NV12 frame yields after the platform's
// conversion and ExpectedRgb: two 8-bit roundings and the converter's own coefficients (Wine's
// Direct3D 9 differs by at most 1).
inline constexpr int kYuvTolerance = 2;

// Rows of the counter band and width of one counter cell.
constexpr int CounterBandHeight(int height) {
  return std::max(2, (height / 8) & ~1);
}
constexpr int CounterCellWidth(int width) {
  return std::max(2, (width / kCounterBits) & ~1);
}

// Which band row y lies in: 0 the counter, 1 the bars, 2 the ramp.
constexpr int PatternBand(int height, int y) {
  const int py = y & ~1;
  return py < CounterBandHeight(height) ? 0 : py < height - height / 4 ? 1 : 2;
}

// The colour of pixel (x, y) of frame `frame` of a width x height picture.
constexpr TRgb PatternRgb(int width, int height, std::uint32_t frame, int x, int y) {
  constexpr TRgb kBars[8] = {{255, 255, 255}, {255, 255, 0}, {0, 255, 255}, {0, 255, 0},
                             {255, 0, 255},   {255, 0, 0},   {0, 0, 255},   {0, 0, 0}};
  const int px = x & ~1;
  const int band = PatternBand(height, y);
  if (band == 0) {
    const int cell = px / CounterCellWidth(width);
    if (cell >= kCounterBits)
      return {128, 128, 128};
    const bool bit = ((frame & kCounterMask) >> (kCounterBits - 1 - cell)) & 1u;
    return bit ? TRgb{255, 255, 255} : TRgb{0, 0, 0};
  }
  if (band == 1) {
    const int bar = static_cast<int>((static_cast<std::uint32_t>(px * 8 / width) + frame) % 8);
    return kBars[bar];
  }
  const auto level =
      static_cast<std::uint8_t>((px * 256 / width + static_cast<int>(frame % 64) * 4) & 0xFF);
  return {level, level, level};
}

// Full-range BT.601, the conversion the platform applies when it turns YUY2 into RGB.
inline TYuv YuvFromRgb(TRgb c) {
  auto clamp = [](double v) {
    return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L));
  };
  const double r = c.r, g = c.g, b = c.b;
  return {clamp(0.299 * r + 0.587 * g + 0.114 * b),
          clamp(-0.168736 * r - 0.331264 * g + 0.5 * b + 128.0),
          clamp(0.5 * r - 0.418688 * g - 0.081312 * b + 128.0)};
}

inline TRgb RgbFromYuv(TYuv c) {
  auto clamp = [](double v) {
    return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L));
  };
  const double y = c.y, u = c.u - 128.0, v = c.v - 128.0;
  return {clamp(y + 1.402 * v), clamp(y - 0.344136 * u - 0.714136 * v), clamp(y + 1.772 * u)};
}

// The colour a program should see for pixel (x, y) of frame `frame` sent in `format`: the
// pattern itself for RGB32, the pattern through YUV and back for YUY2 and NV12 (compare with
// kYuvTolerance).
inline TRgb ExpectedRgb(TPatternFormat format, int width, int height, std::uint32_t frame, int x,
                        int y) {
  const TRgb c = PatternRgb(width, height, frame, x, y);
  return format == TPatternFormat::RGB32 ? c : RgbFromYuv(YuvFromRgb(c));
}

// NV12 shares chroma between the rows of a pair, and a platform may interpolate it between
// pairs (Wine's Direct3D 9 does): the rows on either side of a vertical change of colour then
// show a blend of both. True for such a pixel of an NV12 picture, which is compared with nothing.
constexpr bool ChromaBlended(TPatternFormat format, int width, int height, std::uint32_t frame,
                             int x, int y) {
  if (format != TPatternFormat::NV12)
    return false;
  const int neighbour = (y & 1) != 0 ? y + 1 : y - 1;
  if (neighbour < 0 || neighbour >= height)
    return false;
  return !(PatternRgb(width, height, frame, x, y) ==
           PatternRgb(width, height, frame, x, neighbour));
}

// Largest difference per channel of a decoded MJPG pixel from ExpectedRgb away from the
// pattern's edges (the system encoder's default quality, chroma at half resolution).
inline constexpr int kJpegTolerance = 24;
// How far a JPEG's ringing and shared chroma reach from an edge of the pattern: a block of
// 16 x 16 pixels.
inline constexpr int kJpegEdgeReach = 16;

// JPEG blurs the pattern's edges: true for a pixel of an MJPG picture within kJpegEdgeReach of
// a colour change (in either direction; the edges are rows and columns, which a grid of 4
// pixels finds), which is compared with nothing.
constexpr bool JpegBlurred(TPatternFormat format, int width, int height, std::uint32_t frame, int x,
                           int y) {
  if (format != TPatternFormat::MJPG)
    return false;
  const TRgb own = PatternRgb(width, height, frame, x, y);
  for (int dy = -kJpegEdgeReach; dy <= kJpegEdgeReach; dy += 4) {
    const int ny = std::clamp(y + dy, 0, height - 1);
    for (int dx = -kJpegEdgeReach; dx <= kJpegEdgeReach; dx += 4) {
      const int nx = std::clamp(x + dx, 0, width - 1);
      if (!(PatternRgb(width, height, frame, nx, ny) == own))
        return true;
    }
  }
  return false;
}

// The same as a BGRA word (blue in the low byte) with alpha 255.
inline std::uint32_t ExpectedBgra(TPatternFormat format, int width, int height, std::uint32_t frame,
                                  int x, int y) {
  const TRgb c = ExpectedRgb(format, width, height, frame, x, y);
  return 0xFF000000u | (std::uint32_t{c.r} << 16) | (std::uint32_t{c.g} << 8) | c.b;
}

// Sample `index` (counted from the start of the stream) of channel `channel` of the audio
// pattern: a sawtooth, channels a quarter period apart.
constexpr std::int16_t AudioSample(std::uint64_t index, int channel) {
  return static_cast<std::int16_t>(
      static_cast<std::uint16_t>((index * 512 + channel * 16384) & 0xFFFF));
}

// Reads the frame counter (modulo 2^16) back from a picture of the pattern, scaled to
// picture_width x picture_height; `red_at(x, y)` gives the red channel of a picture pixel.
template <typename RedAt>
std::uint32_t ReadCounter(int width, int height, int picture_width, int picture_height,
                          RedAt red_at) {
  const int cell = CounterCellWidth(width);
  const int y = CounterBandHeight(height) / 2 * picture_height / height;
  std::uint32_t value = 0;
  for (int bit = 0; bit < kCounterBits; ++bit) {
    const int x = (bit * cell + cell / 2) * picture_width / width;
    value = (value << 1) | (red_at(x, y) >= 128 ? 1u : 0u);
  }
  return value;
}

}  // namespace capture::virtual_camera
