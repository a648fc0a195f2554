#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "imaging/bitmap/bitmap.h"
#include "imaging/bitmap/bitmap_data.h"
#include "imaging/bitmap/pixel_format.h"

// What the tests of every real drawing canvas (GDI, QPainter) share.
namespace imaging_test {

// Writes premultiplied 0xAARRGGBB pixels, row by row, into a bitmap of that size.
inline void Put(imaging::TBitmap& bitmap, int width, int height,
                const std::vector<std::uint32_t>& pixels) {
  bitmap.SetSize(width, height);
  imaging::TBitmapData data;
  ASSERT_TRUE(bitmap.Map(imaging::TMapAccess::Write, data));
  for (int y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(data.GetScanline(y));
    for (int x = 0; x < width; ++x)
      row[x] = pixels[static_cast<std::size_t>(y * width + x)];
  }
  bitmap.Unmap(data);
}

inline int Channel(std::uint32_t pixel, int shift) {
  return static_cast<int>((pixel >> shift) & 0xFF);
}

// One pixel drawn over a background: the red and green that must result (within 2).
struct BlendCase {
  const char* name;
  std::uint32_t pixel;  // premultiplied
  float opacity;
  std::uint32_t background;
  int expected_red;
  int expected_green;
};

inline const std::vector<BlendCase>& BlendCases() {
  static const std::vector<BlendCase> cases = {
      {"opaque", 0xFFFF0000, 1.0f, 0xFF00FF00, 255, 0},
      {"half_opacity", 0xFFFF0000, 0.5f, 0xFF00FF00, 128, 127},
      {"zero_opacity", 0xFFFF0000, 0.0f, 0xFF00FF00, 0, 255},
      // Half-transparent red, premultiplied (0x80 red at alpha 0x80), over green.
      {"premultiplied", 0x80800000, 1.0f, 0xFF00FF00, 128, 127},
      {"transparent_pixel", 0x00000000, 1.0f, 0xFF00FF00, 0, 255},
  };
  return cases;
}

inline std::string BlendCaseName(const ::testing::TestParamInfo<BlendCase>& info) {
  return info.param.name;
}

}  // namespace imaging_test
