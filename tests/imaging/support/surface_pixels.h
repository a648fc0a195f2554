#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <ios>
#include <sstream>
#include <vector>

#include "imaging/bitmap/bitmap_surface.h"

namespace imaging_test {

// The pixel at (x, y) of a BGRA surface as 0xAARRGGBB.
inline uint32_t SurfacePixel(const imaging::TBitmapSurface& surface, int32_t x, int32_t y) {
  const uint8_t* p = surface.GetScanline(y) + x * 4;
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Whether `surface` is exactly `want` (0xAARRGGBB words, top row first, rows of one length):
// its size, then every pixel; the first difference otherwise.
inline ::testing::AssertionResult SurfaceIs(const imaging::TBitmapSurface& surface,
                                            const std::vector<std::vector<uint32_t>>& want) {
  const auto height = static_cast<int32_t>(want.size());
  const auto width = want.empty() ? 0 : static_cast<int32_t>(want[0].size());
  if (surface.Width() != width || surface.Height() != height) {
    return ::testing::AssertionFailure()
           << "the surface is " << surface.Width() << " x " << surface.Height() << ", not " << width
           << " x " << height;
  }
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      const uint32_t got = SurfacePixel(surface, x, y);
      const uint32_t expected = want[static_cast<size_t>(y)][static_cast<size_t>(x)];
      if (got != expected) {
        std::ostringstream text;
        text << "pixel x " << x << " y " << y << " is " << std::hex << got << ", not " << expected;
        return ::testing::AssertionFailure() << text.str();
      }
    }
  }
  return ::testing::AssertionSuccess();
}

}  // namespace imaging_test
