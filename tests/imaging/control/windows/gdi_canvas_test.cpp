#include "imaging/control/windows/gdi_canvas.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "imaging/bitmap/bitmap.h"
#include "imaging/bitmap/bitmap_data.h"
#include "imaging/control/image.h"
#include "imaging/control/image_host.h"
#include "imaging/support/canvas_test_cases.h"
#include "imaging/support/recording_canvas.h"

namespace imaging {
namespace {

using imaging_test::BlendCase;
using imaging_test::BlendCaseName;
using imaging_test::BlendCases;
using imaging_test::Channel;
using imaging_test::Put;
using imaging_test::TFakeImageHost;

// An offscreen drawing target: a top-down 32-bit DIB section selected into a memory DC.
class TDibTarget {
 public:
  TDibTarget(int width, int height, std::uint32_t background) : width_(width), height_(height) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    dc_ = CreateCompatibleDC(nullptr);
    void* bits = nullptr;
    section_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    bits_ = static_cast<std::uint32_t*>(bits);
    old_ = SelectObject(dc_, section_);
    for (int i = 0; i < width * height; ++i)
      bits_[i] = background;
  }
  TDibTarget(const TDibTarget&) = delete;
  TDibTarget& operator=(const TDibTarget&) = delete;
  ~TDibTarget() {
    SelectObject(dc_, old_);
    DeleteObject(section_);
    DeleteDC(dc_);
  }
  bool Valid() const { return dc_ != nullptr && section_ != nullptr && bits_ != nullptr; }
  HDC DC() const { return dc_; }
  // The pixel's colour bytes (0x00RRGGBB); GDI's copies need not keep the fourth byte.
  std::uint32_t Rgb(int x, int y) const {
    GdiFlush();
    return bits_[y * width_ + x] & 0x00FFFFFFu;
  }

 private:
  int width_;
  int height_;
  HDC dc_ = nullptr;
  HBITMAP section_ = nullptr;
  HGDIOBJ old_ = nullptr;
  std::uint32_t* bits_ = nullptr;
};

TEST(GdiCanvasTest, PixelForPixelReproducesTheColours) {
  const std::vector<std::uint32_t> pixels = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFF123456,
                                             0xFFFFFFFF, 0xFF000000, 0xFF808080, 0xFFABCDEF};
  TBitmap bitmap;
  Put(bitmap, 4, 2, pixels);
  for (bool high_speed : {true, false}) {
    TDibTarget target(4, 2, 0xFF000000);
    ASSERT_TRUE(target.Valid());
    TGdiCanvas canvas(target.DC());
    canvas.DrawBitmap(bitmap, TRectF(0, 0, 4, 2), TRectF(0, 0, 4, 2), 1.0f, high_speed);
    for (int y = 0; y < 2; ++y) {
      for (int x = 0; x < 4; ++x) {
        EXPECT_EQ(target.Rgb(x, y), pixels[static_cast<std::size_t>(y * 4 + x)] & 0xFFFFFF)
            << x << "," << y << " high_speed " << high_speed;
      }
    }
  }
  EXPECT_FALSE(bitmap.Mapped());
}

// A source part that starts below the first row, drawn opaque (StretchDIBits) and translucent
// (AlphaBlend): the rows must come from the top of the picture downward.
TEST(GdiCanvasTest, SourcePartAndOffsetDestination) {
  for (std::uint32_t alpha : {0xFF000000u, 0xFE000000u}) {
    std::vector<std::uint32_t> pixels;
    for (std::uint32_t i = 1; i <= 9; ++i)
      pixels.push_back(alpha | (i * 0x10));
    TBitmap bitmap;
    Put(bitmap, 3, 3, pixels);
    TDibTarget target(5, 5, 0xFFFFFFFF);
    ASSERT_TRUE(target.Valid());
    TGdiCanvas canvas(target.DC());
    canvas.DrawBitmap(bitmap, TRectF(1, 1, 3, 3), TRectF(2, 3, 4, 5), 1.0f, true);
    const std::string mode = alpha == 0xFF000000u ? "opaque" : "blended";
    // Blending 0xFE over white adds at most 1 to each channel.
    EXPECT_NEAR(Channel(target.Rgb(2, 3), 0), 0x50, 1) << mode;
    EXPECT_NEAR(Channel(target.Rgb(3, 3), 0), 0x60, 1) << mode;
    EXPECT_NEAR(Channel(target.Rgb(2, 4), 0), 0x80, 1) << mode;
    EXPECT_NEAR(Channel(target.Rgb(3, 4), 0), 0x90, 1) << mode;
    EXPECT_EQ(target.Rgb(1, 3), 0xFFFFFFu) << mode;
    EXPECT_EQ(target.Rgb(4, 4), 0xFFFFFFu) << mode;
    EXPECT_EQ(target.Rgb(2, 2), 0xFFFFFFu) << mode;
  }
}

TEST(GdiCanvasTest, NearestStretchingRepeatsPixels) {
  TBitmap bitmap;
  Put(bitmap, 2, 1, {0xFF000000, 0xFFFFFFFF});
  TDibTarget target(8, 1, 0xFF00FF00);
  ASSERT_TRUE(target.Valid());
  TGdiCanvas canvas(target.DC());
  canvas.DrawBitmap(bitmap, TRectF(0, 0, 2, 1), TRectF(0, 0, 8, 1), 1.0f, true);
  for (int x = 0; x < 8; ++x)
    EXPECT_EQ(target.Rgb(x, 0), x < 4 ? 0u : 0xFFFFFFu) << x;
}

class GdiBlendTest : public testing::TestWithParam<BlendCase> {};

TEST_P(GdiBlendTest, PremultipliedAlphaAndOpacity) {
  const BlendCase& c = GetParam();
  TBitmap bitmap;
  Put(bitmap, 1, 1, {c.pixel});
  TDibTarget target(1, 1, c.background);
  ASSERT_TRUE(target.Valid());
  TGdiCanvas canvas(target.DC());
  canvas.DrawBitmap(bitmap, TRectF(0, 0, 1, 1), TRectF(0, 0, 1, 1), c.opacity, true);
  EXPECT_NEAR(Channel(target.Rgb(0, 0), 16), c.expected_red, 2) << c.name;
  EXPECT_NEAR(Channel(target.Rgb(0, 0), 8), c.expected_green, 2) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, GdiBlendTest, testing::ValuesIn(BlendCases()), BlendCaseName);

class GdiBackgroundTest : public testing::TestWithParam<imaging_test::BackgroundCase> {};

TEST_P(GdiBackgroundTest, BackgroundLandsOnlyWhereNoOpaquePictureDoes) {
  const imaging_test::BackgroundCase& c = GetParam();
  TBitmap bitmap;
  Put(bitmap, 2, 1, {c.pixel, c.pixel}, c.declared_opaque);
  TDibTarget target(6, 1, 0xFF000000);
  ASSERT_TRUE(target.Valid());
  HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
  {
    TGdiCanvas canvas(target.DC());
    canvas.SetBackground(RECT{0, 0, 6, 1}, blue);
    canvas.DrawBitmap(bitmap, TRectF(0, 0, 2, 1), TRectF(2, 0, 4, 1), 1.0f, true);
    canvas.FillBackground();
  }
  DeleteObject(blue);
  for (int x = 0; x < 6; ++x) {
    const bool inside = x == 2 || x == 3;
    imaging_test::ExpectRgbNear(target.Rgb(x, 0), inside ? c.expected_inside : 0x0000FF,
                                std::string(c.name) + " x " + std::to_string(x));
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, GdiBackgroundTest,
                         testing::ValuesIn(imaging_test::BackgroundCases()),
                         imaging_test::BackgroundCaseName);

TEST(GdiCanvasTest, ImageFitIntoASmallerControlLandsWhereFitSays) {
  TFakeImageHost host;
  host.size = {319, 235};
  TImage image;
  image.SetHost(&host);
  Put(image.Bitmap(), 640, 480, std::vector<std::uint32_t>(640 * 480, 0xFFFF0000));
  for (bool disable_interpolation : {true, false}) {
    image.SetDisableInterpolation(disable_interpolation);
    TDibTarget target(319, 235, 0xFF0000FF);
    ASSERT_TRUE(target.Valid());
    TGdiCanvas canvas(target.DC());
    image.Paint(canvas);
    // Drawn to (3, 0, 316, 235): columns 3..315 red, 0..2 and 316..318 untouched.
    for (int y : {0, 117, 234}) {
      EXPECT_EQ(target.Rgb(2, y), 0x0000FFu) << y;
      EXPECT_EQ(target.Rgb(3, y), 0xFF0000u) << y;
      EXPECT_EQ(target.Rgb(315, y), 0xFF0000u) << y;
      EXPECT_EQ(target.Rgb(316, y), 0x0000FFu) << y;
    }
  }
}

TEST(GdiCanvasTest, DashRectMarksTheOutline) {
  TDibTarget target(10, 10, 0xFFFFFFFF);
  ASSERT_TRUE(target.Valid());
  TGdiCanvas canvas(target.DC());
  canvas.DrawDashRect(TRectF(0, 0, 10, 10), 1.0f);
  // A dashed top edge: some pixels black, some left white; the inside untouched.
  int dark = 0;
  for (int x = 0; x < 10; ++x)
    dark += target.Rgb(x, 0) == 0u ? 1 : 0;
  EXPECT_GT(dark, 0);
  EXPECT_LT(dark, 10);
  EXPECT_EQ(target.Rgb(5, 5), 0xFFFFFFu);
}

}  // namespace
}  // namespace imaging
