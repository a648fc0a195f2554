// The layer's one bilinear scaler and the fitting of sizes, used for oversized pictures taken by
// a bitmap and for loads with a size limit alike.
#include "imaging/bitmap/surface_scaling.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "runtime/exception.h"

namespace imaging {
namespace {

struct FitCase {
  int32_t width, height, limit_width, limit_height;
  int32_t want_width, want_height;
};

TEST(SurfaceScalingTest, FitSizeKeepsAspectRoundsAndNeverEnlarges) {
  const std::vector<FitCase> cases = {
      {640, 480, 1000, 1000, 640, 480},       // fits: unchanged
      {37, 23, 10, 10, 10, 6},                // 6.2 rounds down
      {23, 37, 10, 10, 6, 10},                // tall
      {20000, 100, 16384, 16384, 16384, 82},  // 81.92 rounds up
      {30000, 1, 16384, 16384, 16384, 1},     // never below 1
      {300, 200, 150, 0, 150, 100},           // no limit for the height
      {300, 200, 0, 0, 300, 200},             // no limit at all
      {15, 15, 10, 10, 10, 10},
  };
  for (const FitCase& c : cases) {
    int32_t w = -1;
    int32_t h = -1;
    FitSize(c.width, c.height, c.limit_width, c.limit_height, w, h);
    EXPECT_EQ(w, c.want_width) << c.width << "x" << c.height;
    EXPECT_EQ(h, c.want_height) << c.width << "x" << c.height;
  }
}

TEST(SurfaceScalingTest, InterpolatesStoredChannelsAndRoundsToNearest) {
  // One row of four grey pixels 0, 10, 20, 255 (L layout) halved: each output pixel is the mean
  // of two, rounded to the nearest value.
  TBitmapSurface source;
  source.SetSize(4, 1, TPixelFormat::L);
  const uint8_t values[4] = {0, 11, 20, 255};
  for (int x = 0; x < 4; ++x)
    source.GetScanline(0)[x] = values[x];
  TBitmapSurface half;
  ScaleSurface(source, 2, 1, half);
  ASSERT_EQ(half.Width(), 2);
  EXPECT_EQ(half.GetScanline(0)[0], 6);    // 5.5 rounds up
  EXPECT_EQ(half.GetScanline(0)[1], 138);  // 137.5 rounds up
  // Premultiplied BGRA: a transparent neighbour (all 0) adds no colour, only lowers alpha.
  TBitmapSurface bgra;
  bgra.SetSize(2, 1, TPixelFormat::BGRA);
  const uint8_t red[4] = {0, 0, 200, 200};
  std::copy(red, red + 4, bgra.GetScanline(0));
  TBitmapSurface one;
  ScaleSurface(bgra, 1, 1, one);
  EXPECT_EQ(one.GetScanline(0)[2], 100);
  EXPECT_EQ(one.GetScanline(0)[3], 100);
  EXPECT_EQ(one.GetScanline(0)[0], 0);
}

TEST(SurfaceScalingTest, LayoutsWithoutByteChannelsAreRefused) {
  TBitmapSurface source;
  source.SetSize(4, 4, TPixelFormat::RGBA16);
  TBitmapSurface dest;
  EXPECT_THROW(ScaleSurface(source, 2, 2, dest), runtime::EConvertError);
}

}  // namespace
}  // namespace imaging
