#include "imaging/bitmap/bitmap_data.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "imaging/bitmap/pixel_format.h"
#include "runtime/exception.h"

namespace imaging {
namespace {

TEST(PixelFormatTest, BytesPerPixelOfEveryFormat) {
  const std::vector<std::pair<TPixelFormat, int>> cases = {
      {TPixelFormat::None, 0},     {TPixelFormat::RGB, 4},   {TPixelFormat::RGBA, 4},
      {TPixelFormat::BGR, 4},      {TPixelFormat::BGRA, 4},  {TPixelFormat::RGBA16, 8},
      {TPixelFormat::BGR_565, 2},  {TPixelFormat::BGRA4, 2}, {TPixelFormat::BGR4, 2},
      {TPixelFormat::BGR5_A1, 2},  {TPixelFormat::BGR5, 2},  {TPixelFormat::BGR10_A2, 4},
      {TPixelFormat::RGB10_A2, 4}, {TPixelFormat::L, 1},     {TPixelFormat::LA, 2},
      {TPixelFormat::LA4, 1},      {TPixelFormat::L16, 2},   {TPixelFormat::A, 1},
      {TPixelFormat::R16F, 2},     {TPixelFormat::RG16F, 4}, {TPixelFormat::RGBA16F, 8},
      {TPixelFormat::R32F, 4},     {TPixelFormat::RG32F, 8}, {TPixelFormat::RGBA32F, 16},
  };
  ASSERT_EQ(cases.size(), static_cast<std::size_t>(kPixelFormatCount));
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(PixelFormatName(cases[i].first));
    EXPECT_EQ(static_cast<std::size_t>(cases[i].first), i) << "order of the values";
    EXPECT_EQ(PixelFormatBytes(cases[i].first), cases[i].second);
  }
  EXPECT_EQ(static_cast<int>(TPixelFormat::BGRA), 4);
  EXPECT_EQ(PixelFormatBytes(static_cast<TPixelFormat>(200)), 0);
  EXPECT_EQ(static_cast<int>(TMapAccess::Read), 0);
  EXPECT_EQ(static_cast<int>(TMapAccess::Write), 1);
  EXPECT_EQ(static_cast<int>(TMapAccess::ReadWrite), 2);
}

TEST(PixelFormatTest, PremultiplyAlpha) {
  const std::vector<std::pair<TAlphaColor, TAlphaColor>> cases = {
      {0xFF123456u, 0xFF123456u}, {0x00FFFFFFu, 0x00000000u}, {0x80FF8000u, 0x80804000u},
      {0x01FFFFFFu, 0x01010101u}, {0xFE000000u, 0xFE000000u}, {0x7F020202u, 0x7F010101u},
  };
  for (auto [in, out] : cases)
    EXPECT_EQ(PremultiplyAlpha(in), out) << std::hex << in;
}

TEST(PixelFormatTest, ColourToPixelAndBack) {
  struct Case {
    TPixelFormat format;
    TAlphaColor color;
    std::vector<std::uint8_t> bytes;
    TAlphaColor read_back;
  };
  const std::vector<Case> cases = {
      {TPixelFormat::BGRA, 0x80112233u, {0x33, 0x22, 0x11, 0x80}, 0x80112233u},
      {TPixelFormat::RGBA, 0x80112233u, {0x11, 0x22, 0x33, 0x80}, 0x80112233u},
      {TPixelFormat::BGR, 0x80112233u, {0x33, 0x22, 0x11, 0xFF}, 0xFF112233u},
      {TPixelFormat::RGB, 0x80112233u, {0x11, 0x22, 0x33, 0xFF}, 0xFF112233u},
      {TPixelFormat::A, 0x80112233u, {0x80}, 0x80000000u},
      {TPixelFormat::L, 0xFFFFFFFFu, {0xFF}, 0xFFFFFFFFu},
      {TPixelFormat::L, 0xFF00FF00u, {0x96}, 0xFF969696u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(PixelFormatName(c.format));
    std::uint8_t pixel[4] = {0xAA, 0xAA, 0xAA, 0xAA};
    AlphaColorToPixel(c.color, pixel, c.format);
    EXPECT_EQ(std::vector<std::uint8_t>(pixel, pixel + c.bytes.size()), c.bytes);
    EXPECT_EQ(PixelToAlphaColor(pixel, c.format), c.read_back);
  }
  std::uint8_t pixel[16] = {};
  EXPECT_THROW(AlphaColorToPixel(0, pixel, TPixelFormat::RGBA16F), runtime::EConvertError);
  EXPECT_THROW((void)PixelToAlphaColor(pixel, TPixelFormat::None), runtime::EConvertError);
}

// A 3 x 2 view over `buffer` with the given pitch; bytes of the buffer start as `fill`.
TBitmapData View(std::vector<std::uint8_t>& buffer, std::int32_t pitch, std::uint8_t fill) {
  buffer.assign(static_cast<std::size_t>(pitch) * 2, fill);
  TBitmapData data(3, 2, TPixelFormat::BGRA);
  data.Data = buffer.data();
  data.Pitch = pitch;
  return data;
}

TEST(BitmapDataTest, CreateKeepsAddressAndPitch) {
  std::vector<std::uint8_t> buffer;
  TBitmapData data = View(buffer, 12, 0);
  data.Create(5, 7, TPixelFormat::L);
  EXPECT_EQ(data.Data, buffer.data());
  EXPECT_EQ(data.Pitch, 12);
  EXPECT_EQ(data.Width(), 5);
  EXPECT_EQ(data.Height(), 7);
  EXPECT_EQ(data.BytesPerPixel(), 1);
  EXPECT_EQ(data.BytesPerLine(), 5);
}

TEST(BitmapDataTest, AddressesFollowPitchAndPixelSize) {
  std::vector<std::uint8_t> buffer;
  TBitmapData data = View(buffer, 16, 0);
  EXPECT_EQ(data.GetScanline(1), buffer.data() + 16);
  EXPECT_EQ(data.GetPixelAddr(2, 1), buffer.data() + 16 + 8);
  data.SetPixel(2, 1, 0xFF0A0B0Cu);
  EXPECT_EQ(buffer[24], 0x0C);
  EXPECT_EQ(buffer[27], 0xFF);
  EXPECT_EQ(data.GetPixel(2, 1), 0xFF0A0B0Cu);
  data.SetPixel(0, 0, 0x80FFFFFFu);  // not premultiplied on the way in
  EXPECT_EQ(data.GetPixel(0, 0), 0x80FFFFFFu);
}

TEST(BitmapDataTest, CopyWithEqualAndDifferentPitches) {
  struct Case {
    std::int32_t source_pitch;
    std::int32_t dest_pitch;
  };
  const std::vector<Case> cases = {{12, 12}, {16, 16}, {16, 12}, {12, 20}, {20, 16}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.source_pitch << " -> " << c.dest_pitch);
    std::vector<std::uint8_t> src_buf;
    std::vector<std::uint8_t> dst_buf;
    TBitmapData source = View(src_buf, c.source_pitch, 0);
    for (std::size_t i = 0; i < src_buf.size(); ++i)
      src_buf[i] = static_cast<std::uint8_t>(i + 1);
    TBitmapData dest = View(dst_buf, c.dest_pitch, 0xEE);
    dest.Copy(source);
    for (int y = 0; y < 2; ++y) {
      EXPECT_EQ(std::memcmp(dest.GetScanline(y), source.GetScanline(y), 12), 0) << "row " << y;
      for (int b = 12; b < c.dest_pitch; ++b) {
        // Padding is copied along only by the one-block move of equal pitches.
        const std::uint8_t expected =
            c.source_pitch == c.dest_pitch && c.dest_pitch == 12 ? source.GetScanline(y)[b] : 0xEE;
        EXPECT_EQ(dest.GetScanline(y)[b], expected) << "padding byte " << b << " of row " << y;
      }
    }
  }
}

}  // namespace
}  // namespace imaging
