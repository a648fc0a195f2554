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

// Writes premultiplied 0xAARRGGBB pixels, row by row, into a bitmap of that size; `opaque`
// declares them all opaque (TBitmapData::Opaque), as the frame grabber does.
inline void Put(imaging::TBitmap& bitmap, int width, int height,
                const std::vector<std::uint32_t>& pixels, bool opaque = false) {
  bitmap.SetSize(width, height);
  imaging::TBitmapData data;
  ASSERT_TRUE(bitmap.Map(imaging::TMapAccess::Write, data));
  for (int y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(data.GetScanline(y));
    for (int x = 0; x < width; ++x)
      row[x] = pixels[static_cast<std::size_t>(y * width + x)];
  }
  data.Opaque = opaque;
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

// A 2 x 1 picture of `pixel` drawn at (2, 0)-(4, 1) on a 6 x 1 target whose canvas has a blue
// background for the whole target: blue (0x0000FF) must land beside the picture, and under it
// only where the picture blends. A picture declared opaque replaces what is there, so its
// colour bytes show unblended and no background shows through it.
struct BackgroundCase {
  const char* name;
  std::uint32_t pixel;  // premultiplied
  bool declared_opaque;
  std::uint32_t expected_inside;  // 0x00RRGGBB, each channel within 2
};

inline const std::vector<BackgroundCase>& BackgroundCases() {
  static const std::vector<BackgroundCase> cases = {
      {"opaque_red", 0xFFFF0000, true, 0xFF0000},
      {"undeclared_opaque_red", 0xFFFF0000, false, 0xFF0000},
      {"translucent_blends_over_the_background", 0x80800000, false, 0x80007F},
      {"declared_opaque_is_copied_unblended", 0x80800000, true, 0x800000},
  };
  return cases;
}

inline std::string BackgroundCaseName(const ::testing::TestParamInfo<BackgroundCase>& info) {
  return info.param.name;
}

inline void ExpectRgbNear(std::uint32_t actual, std::uint32_t expected, const std::string& where) {
  for (int shift : {16, 8, 0})
    EXPECT_NEAR(Channel(actual, shift), Channel(expected, shift), 2) << where << " shift " << shift;
}

}  // namespace imaging_test
