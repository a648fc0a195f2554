#include "imaging/codecs/linux/pixel_conversion.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace imaging {

namespace {

inline uint8_t Unpremultiply(uint8_t colour, uint8_t alpha) {
  if (alpha == 255)
    return colour;
  if (alpha == 0)
    return 0;
  const int value = (colour * 255 + alpha / 2) / alpha;
  return static_cast<uint8_t>(std::min(value, 255));
}

inline uint8_t Premultiply(uint8_t colour, uint8_t alpha) {
  if (alpha == 255)
    return colour;
  return static_cast<uint8_t>((colour * alpha + 127) / 255);
}

}  // namespace

void PremultipliedBgraToRgba(const uint8_t* source, uint8_t* dest, int32_t count) {
  for (int32_t i = 0; i < count; ++i, source += 4, dest += 4) {
    const uint8_t a = source[3];
    dest[0] = Unpremultiply(source[2], a);
    dest[1] = Unpremultiply(source[1], a);
    dest[2] = Unpremultiply(source[0], a);
    dest[3] = a;
  }
}

void PremultipliedBgraToRgb(const uint8_t* source, uint8_t* dest, int32_t count) {
  for (int32_t i = 0; i < count; ++i, source += 4, dest += 3) {
    const uint8_t a = source[3];
    dest[0] = Unpremultiply(source[2], a);
    dest[1] = Unpremultiply(source[1], a);
    dest[2] = Unpremultiply(source[0], a);
  }
}

void PremultipliedBgraToBgr(const uint8_t* source, uint8_t* dest, int32_t count) {
  for (int32_t i = 0; i < count; ++i, source += 4, dest += 3) {
    const uint8_t a = source[3];
    if (a == 255) {
      dest[0] = source[0];
      dest[1] = source[1];
      dest[2] = source[2];
    } else {
      dest[0] = Unpremultiply(source[0], a);
      dest[1] = Unpremultiply(source[1], a);
      dest[2] = Unpremultiply(source[2], a);
    }
  }
}

void RgbaToPremultipliedBgra(const uint8_t* source, uint8_t* dest, int32_t count) {
  for (int32_t i = 0; i < count; ++i, source += 4, dest += 4) {
    const uint8_t a = source[3];
    const uint8_t r = source[0], g = source[1], b = source[2];
    dest[0] = Premultiply(b, a);
    dest[1] = Premultiply(g, a);
    dest[2] = Premultiply(r, a);
    dest[3] = a;
  }
}

void PremultiplyBgraInPlace(uint8_t* pixels, int32_t count) {
  for (int32_t i = 0; i < count; ++i, pixels += 4) {
    const uint8_t a = pixels[3];
    pixels[0] = Premultiply(pixels[0], a);
    pixels[1] = Premultiply(pixels[1], a);
    pixels[2] = Premultiply(pixels[2], a);
  }
}

void FitSurface(const TBitmapSurface& source, int32_t limit_width, int32_t limit_height,
                TBitmapSurface& dest) {
  const int32_t width = source.Width();
  const int32_t height = source.Height();
  const bool fits =
      (limit_width <= 0 || width <= limit_width) && (limit_height <= 0 || height <= limit_height);
  if (fits || width == 0 || height == 0) {
    dest.Assign(&source);
    return;
  }
  double ratio = 1.0;
  if (limit_width > 0)
    ratio = std::min(ratio, static_cast<double>(limit_width) / width);
  if (limit_height > 0)
    ratio = std::min(ratio, static_cast<double>(limit_height) / height);
  const int32_t new_width = std::max(1, static_cast<int32_t>(std::lround(width * ratio)));
  const int32_t new_height = std::max(1, static_cast<int32_t>(std::lround(height * ratio)));
  TBitmapSurface scaled;
  scaled.SetSize(new_width, new_height, TPixelFormat::BGRA);
  const double sx = static_cast<double>(width) / new_width;
  const double sy = static_cast<double>(height) / new_height;
  for (int32_t y = 0; y < new_height; ++y) {
    const double fy = std::clamp((y + 0.5) * sy - 0.5, 0.0, height - 1.0);
    const int32_t y0 = static_cast<int32_t>(fy);
    const int32_t y1 = std::min(y0 + 1, height - 1);
    const double wy = fy - y0;
    const uint8_t* row0 = source.GetScanline(y0);
    const uint8_t* row1 = source.GetScanline(y1);
    uint8_t* out = scaled.GetScanline(y);
    for (int32_t x = 0; x < new_width; ++x) {
      const double fx = std::clamp((x + 0.5) * sx - 0.5, 0.0, width - 1.0);
      const int32_t x0 = static_cast<int32_t>(fx);
      const int32_t x1 = std::min(x0 + 1, width - 1);
      const double wx = fx - x0;
      for (int c = 0; c < 4; ++c) {
        const double top = row0[x0 * 4 + c] * (1 - wx) + row0[x1 * 4 + c] * wx;
        const double bottom = row1[x0 * 4 + c] * (1 - wx) + row1[x1 * 4 + c] * wx;
        out[x * 4 + c] = static_cast<uint8_t>(std::lround(top * (1 - wy) + bottom * wy));
      }
    }
  }
  dest.Assign(&scaled);
}

}  // namespace imaging
