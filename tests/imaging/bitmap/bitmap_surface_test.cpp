// The plain memory picture that carries bitmaps to and from the codecs.
#include <gtest/gtest.h>

#include <cstring>

#include "imaging/bitmap/bitmap.h"
#include "imaging/bitmap/bitmap_surface.h"
#include "runtime/exception.h"

namespace imaging {
namespace {

TEST(BitmapSurfaceTest, NewSurfaceIsEmpty) {
  TBitmapSurface surface;
  EXPECT_EQ(surface.Width(), 0);
  EXPECT_EQ(surface.Height(), 0);
  EXPECT_EQ(surface.Pitch(), 0);
  EXPECT_EQ(surface.BytesPerPixel(), 0);
  EXPECT_EQ(surface.PixelFormat(), TPixelFormat::None);
  EXPECT_EQ(surface.Bits(), nullptr);
}

struct SizeCase {
  int32_t width, height;
  TPixelFormat format;
  int32_t want_width, want_height, want_pitch;
  TPixelFormat want_format;
};

class SurfaceSetSizeTest : public ::testing::TestWithParam<SizeCase> {};

TEST_P(SurfaceSetSizeTest, SetsFieldsAndZeroFills) {
  const SizeCase& c = GetParam();
  TBitmapSurface surface;
  surface.SetSize(3, 3);
  std::memset(surface.Bits(), 0xAB, static_cast<size_t>(surface.BlockSize()));
  surface.SetSize(c.width, c.height, c.format);
  EXPECT_EQ(surface.Width(), c.want_width);
  EXPECT_EQ(surface.Height(), c.want_height);
  EXPECT_EQ(surface.Pitch(), c.want_pitch);
  EXPECT_EQ(surface.PixelFormat(), c.want_format);
  EXPECT_EQ(surface.BlockSize(), int64_t{c.want_pitch} * c.want_height);
  for (int64_t i = 0; i < surface.BlockSize(); ++i)
    ASSERT_EQ(surface.Bits()[i], 0) << i;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SurfaceSetSizeTest,
    ::testing::Values(SizeCase{4, 2, TPixelFormat::None, 4, 2, 16, TPixelFormat::BGRA},
                      SizeCase{5, 3, TPixelFormat::BGRA, 5, 3, 20, TPixelFormat::BGRA},
                      SizeCase{5, 3, TPixelFormat::L, 5, 3, 5, TPixelFormat::L},
                      SizeCase{-5, 10, TPixelFormat::None, 0, 10, 0, TPixelFormat::BGRA},
                      SizeCase{7, -1, TPixelFormat::RGBA16, 7, 0, 56, TPixelFormat::RGBA16},
                      SizeCase{0, 0, TPixelFormat::None, 0, 0, 0, TPixelFormat::BGRA}));

TEST(BitmapSurfaceTest, ScanlinesFollowWithoutGaps) {
  TBitmapSurface surface;
  surface.SetSize(3, 4);
  for (int32_t row = 0; row < 4; ++row) {
    EXPECT_EQ(surface.GetScanline(row), surface.Bits() + row * 12);
  }
}

TEST(BitmapSurfaceTest, ScanlineOutsideRowsRaises) {
  TBitmapSurface surface;
  surface.SetSize(3, 4);
  for (int32_t row : {-1, 4, 1000}) {
    try {
      surface.GetScanline(row);
      FAIL() << row;
    } catch (const runtime::EArgumentOutOfRangeException& e) {
      EXPECT_EQ(e.Message(), "Argument out of range");
    }
  }
  TBitmapSurface empty;
  EXPECT_THROW(empty.GetScanline(0), runtime::EArgumentOutOfRangeException);
}

TEST(BitmapSurfaceTest, AssignCopiesAnotherSurface) {
  TBitmapSurface source;
  source.SetSize(2, 2);
  for (int i = 0; i < 16; ++i)
    source.Bits()[i] = static_cast<uint8_t>(i + 1);
  TBitmapSurface copy;
  copy.Assign(&source);
  ASSERT_EQ(copy.Width(), 2);
  ASSERT_EQ(copy.Height(), 2);
  EXPECT_NE(copy.Bits(), source.Bits());
  EXPECT_EQ(std::memcmp(copy.Bits(), source.Bits(), 16), 0);
  copy.Assign(nullptr);
  EXPECT_EQ(copy.Width(), 0);
}

TEST(BitmapSurfaceTest, AssignsToAndFromBitmap) {
  TBitmap bitmap(3, 2);
  bitmap.Clear(0xFF102030);
  TBitmapSurface surface;
  surface.Assign(&bitmap);
  ASSERT_EQ(surface.Width(), 3);
  ASSERT_EQ(surface.Height(), 2);
  EXPECT_EQ(surface.PixelFormat(), TPixelFormat::BGRA);
  const uint8_t want[4] = {0x30, 0x20, 0x10, 0xFF};
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(std::memcmp(surface.Bits() + i * 4, want, 4), 0) << i;

  surface.GetScanline(1)[0] = 0x99;
  TBitmap back;
  surface.AssignTo(&back);
  EXPECT_EQ(back.Width(), 3);
  TBitmapSurface again;
  again.Assign(&back);
  EXPECT_EQ(again.GetScanline(1)[0], 0x99);
}

TEST(BitmapSurfaceTest, AssignFromForeignObjectRaises) {
  runtime::TObject other;
  TBitmapSurface surface;
  try {
    surface.Assign(&other);
    FAIL();
  } catch (const runtime::EConvertError& e) {
    EXPECT_EQ(e.Message(), "Cannot assign a TObject to a TBitmapSurface");
  }
  try {
    surface.AssignTo(&other);
    FAIL();
  } catch (const runtime::EConvertError& e) {
    EXPECT_EQ(e.Message(), "Cannot assign a TBitmapSurface to a TObject");
  }
}

}  // namespace
}  // namespace imaging
