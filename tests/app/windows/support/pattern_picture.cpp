#include "app/windows/support/pattern_picture.h"

#include <algorithm>
#include <cstdlib>

namespace e2e {

namespace vc = capture::virtual_camera;

namespace {

// Whether every pixel of the frame in [left, right) x [top, bottom) is frame `frame`'s.
bool ShowsPattern(const TPicture& picture, const TFramePlace& place, std::uint32_t frame, int left,
                  int top, int right, int bottom) {
  const int tolerance = place.format == vc::TPatternFormat::RGB32  ? 0
                        : place.format == vc::TPatternFormat::MJPG ? vc::kJpegTolerance
                                                                   : vc::kYuvTolerance;
  for (int y = top; y < bottom; ++y) {
    for (int x = left; x < right; ++x) {
      if (vc::JpegBlurred(place.format, place.width, place.height, frame, x - place.left,
                          y - place.top))
        continue;
      const vc::TRgb want = vc::ExpectedRgb(place.format, place.width, place.height, frame,
                                            x - place.left, y - place.top);
      const std::uint32_t got = picture.Rgb(x, y);
      if (std::abs(static_cast<int>(got >> 16 & 0xFF) - want.r) > tolerance ||
          std::abs(static_cast<int>(got >> 8 & 0xFF) - want.g) > tolerance ||
          std::abs(static_cast<int>(got & 0xFF) - want.b) > tolerance) {
        return false;
      }
    }
  }
  return true;
}

}  // namespace

long ShownFrame(const TPicture& picture, const TFramePlace& place, const RECT& visible) {
  // The part of the frame that shows, in picture coordinates.
  const int left = std::max({place.left, static_cast<int>(visible.left), 0});
  const int top = std::max({place.top, static_cast<int>(visible.top), 0});
  const int right =
      std::min({place.left + place.width, static_cast<int>(visible.right), picture.width});
  const int bottom =
      std::min({place.top + place.height, static_cast<int>(visible.bottom), picture.height});
  if (left >= right || top >= bottom)
    return -1;
  const int band_row = top - place.top;
  if (band_row < vc::CounterBandHeight(place.height)) {
    // The counter shows: read it.
    const int cell = vc::CounterCellWidth(place.width);
    std::uint32_t frame = 0;
    for (int bit = 0; bit < vc::kCounterBits; ++bit) {
      const int x = place.left + bit * cell + cell / 2;
      if (x < left || x >= right)
        return -1;
      frame = (frame << 1) | ((picture.Rgb(x, top) >> 16 & 0xFF) >= 128 ? 1u : 0u);
    }
    return ShowsPattern(picture, place, frame, left, top, right, bottom) ? static_cast<long>(frame)
                                                                         : -1;
  }
  // Below the counter the pattern repeats every 64 frames (bars and ramp).
  for (std::uint32_t phase = 0; phase < 64; ++phase) {
    if (ShowsPattern(picture, place, phase, left, top, right, bottom))
      return static_cast<long>(phase);
  }
  return -1;
}

long ShownFrame(const TPicture& picture, vc::TPatternFormat format) {
  return ShownFrame(picture, {format, 0, 0, picture.width, picture.height},
                    {0, 0, picture.width, picture.height});
}

bool IsPlain(const TPicture& picture, const RECT& area, std::uint32_t rgb) {
  if (area.left < 0 || area.top < 0 || area.right > picture.width || area.bottom > picture.height)
    return false;
  for (int y = area.top; y < area.bottom; ++y) {
    for (int x = area.left; x < area.right; ++x) {
      if (picture.Rgb(x, y) != rgb)
        return false;
    }
  }
  return true;
}

namespace {

bool IsGrey(std::uint32_t rgb) {
  const int r = static_cast<int>(rgb >> 16 & 0xFF);
  const int g = static_cast<int>(rgb >> 8 & 0xFF);
  const int b = static_cast<int>(rgb & 0xFF);
  return std::abs(r - g) <= 6 && std::abs(g - b) <= 6;
}

// A bar's colour: every channel near 0 or 255 (-1 for a blend between two bars).
int BarColour(std::uint32_t rgb) {
  int bits = 0;
  for (int shift : {16, 8, 0}) {
    const int c = static_cast<int>(rgb >> shift & 0xFF);
    if (c > 40 && c < 215)
      return -1;
    bits = bits << 1 | (c >= 215 ? 1 : 0);
  }
  return bits;
}

}  // namespace

bool ShowsScaledPattern(const TPicture& picture, const RECT& area) {
  const int width = area.right - area.left;
  const int height = area.bottom - area.top;
  if (width < 32 || height < 32 || area.left < 0 || area.top < 0 || area.right > picture.width ||
      area.bottom > picture.height) {
    return false;
  }
  // Counter band and ramp: grey rows just inside the top and bottom edges.
  for (const int y : {static_cast<int>(area.top) + 1, static_cast<int>(area.bottom) - 2}) {
    for (int x = area.left; x < area.right; ++x) {
      if (!IsGrey(picture.Rgb(x, y)))
        return false;
    }
  }
  // The bars across the middle: eight runs of one colour, none much shorter than an eighth.
  const int y = area.top + height / 2;
  int runs = 0;
  int run_colour = -2;
  int run_length = 0;
  const auto end_run = [&] {
    if (run_colour >= 0 && run_length >= width / 8 - 3)
      ++runs;
    else if (run_colour >= 0)
      runs = -100;  // a bar cut short: the frame does not show whole
  };
  for (int x = area.left; x < area.right; ++x) {
    const int colour = BarColour(picture.Rgb(x, y));
    if (colour == -1)
      continue;  // the blend at a bar's edge
    if (colour != run_colour) {
      end_run();
      run_colour = colour;
      run_length = 0;
    }
    ++run_length;
  }
  end_run();
  return runs == 8;
}

std::uint32_t FaceColour() {
  const COLORREF face = GetSysColor(COLOR_BTNFACE);  // 0x00BBGGRR
  return (std::uint32_t{GetRValue(face)} << 16) | (std::uint32_t{GetGValue(face)} << 8) |
         GetBValue(face);
}

}  // namespace e2e
