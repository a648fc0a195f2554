// Encoders that settle on 24-bit BGR get their rows converted by the codec itself, a strip at a
// time. The files must hold exactly what the imaging component's own converter makes of the same
// premultiplied pixels, for opaque and translucent pictures, narrow and wide rows, and pictures
// of one, several and a partial last strip.
#include <gtest/gtest.h>
#include <wrl/client.h>

#include <cstring>
#include <string>
#include <vector>

#include "imaging/codecs/windows/bitmap_codec_wic.h"
#include "imaging/codecs/windows/support/wic_test_support.h"

namespace {

using Microsoft::WRL::ComPtr;

// A premultiplied picture: every colour channel at most its alpha. With `translucent` the alpha
// runs through 0, 255 and the values between; otherwise every pixel is opaque.
std::unique_ptr<imaging::TBitmapSurface> MakePremultiplied(int32_t width, int32_t height,
                                                           bool translucent) {
  auto surface = std::make_unique<imaging::TBitmapSurface>();
  surface->SetSize(width, height, imaging::TPixelFormat::BGRA);
  uint32_t state = 12345;
  auto next = [&state] {
    state = state * 1103515245u + 12345u;
    return static_cast<uint8_t>(state >> 16);
  };
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* row = surface->GetScanline(y);
    for (int32_t x = 0; x < width; ++x) {
      const int step = (x + y) % 5;
      const uint8_t alpha = !translucent ? 255 : step == 0 ? 0 : step == 1 ? 255 : next();
      for (int c = 0; c < 3; ++c)
        row[x * 4 + c] = alpha == 0 ? 0 : static_cast<uint8_t>(next() % (alpha + 1));
      row[x * 4 + 3] = alpha;
    }
  }
  return surface;
}

// The surface as the imaging component's converter turns it into 24-bit BGR, rows of width x 3.
std::vector<uint8_t> ConvertedByThePlatform(const imaging::TBitmapSurface& surface) {
  ComPtr<IWICImagingFactory> factory;
  ComPtr<IWICBitmap> source;
  ComPtr<IWICFormatConverter> converter;
  std::vector<uint8_t> rows(static_cast<size_t>(surface.Width()) * 3 * surface.Height());
  const UINT width = static_cast<UINT>(surface.Width());
  const UINT height = static_cast<UINT>(surface.Height());
  if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                              IID_PPV_ARGS(&factory))) ||
      FAILED(factory->CreateBitmapFromMemory(
          width, height, GUID_WICPixelFormat32bppPBGRA, static_cast<UINT>(surface.Pitch()),
          static_cast<UINT>(surface.BlockSize()), const_cast<BYTE*>(surface.Bits()), &source)) ||
      FAILED(factory->CreateFormatConverter(&converter)) ||
      FAILED(converter->Initialize(source.Get(), GUID_WICPixelFormat24bppBGR,
                                   WICBitmapDitherTypeNone, nullptr, 0.0,
                                   WICBitmapPaletteTypeCustom)) ||
      FAILED(
          converter->CopyPixels(nullptr, width * 3, static_cast<UINT>(rows.size()), rows.data()))) {
    return {};
  }
  return rows;
}

struct BgrCase {
  const char* name;
  int32_t width;
  int32_t height;
  bool translucent;
};

class BitmapCodecWicBgrTest : public wictest::WicTest,
                              public ::testing::WithParamInterface<BgrCase> {};

TEST_P(BitmapCodecWicBgrTest, FilesHoldWhatThePlatformConverterMakes) {
  const BgrCase& c = GetParam();
  const auto surface = MakePremultiplied(c.width, c.height, c.translucent);
  const std::vector<uint8_t> expected = ConvertedByThePlatform(*surface);
  ASSERT_FALSE(expected.empty());

  for (const char* extension : {".bmp", ".BMP"}) {
    wictest::TScratchDir dir;
    const std::string file = dir.File(std::string("strips") + extension);
    imaging::TBitmapCodecWIC codec;
    ASSERT_TRUE(codec.SaveToFile(file, *surface, nullptr)) << extension;
    const wictest::TDecodedFile decoded = wictest::DecodeWithWic(file);
    ASSERT_TRUE(decoded.ok) << extension;
    if (wictest::PixelFormatName(decoded.pixel_format) != "24bppBGR")
      GTEST_SKIP() << "this BMP encoder wrote " << wictest::PixelFormatName(decoded.pixel_format);
    ASSERT_EQ(decoded.width, static_cast<UINT>(c.width));
    ASSERT_EQ(decoded.height, static_cast<UINT>(c.height));
    int mismatches = 0;
    for (size_t i = 0; i < static_cast<size_t>(c.width) * c.height; ++i) {
      const uint8_t* got = &decoded.pixels[i * 4];
      const uint8_t* want = &expected[i * 3];
      if (std::memcmp(got, want, 3) != 0 || got[3] != 255) {
        if (++mismatches <= 3) {
          ADD_FAILURE() << extension << " pixel " << i << ": got " << int{got[0]} << ","
                        << int{got[1]} << "," << int{got[2]} << "," << int{got[3]} << " want "
                        << int{want[0]} << "," << int{want[1]} << "," << int{want[2]} << ",255";
        }
      }
    }
    EXPECT_EQ(mismatches, 0) << extension;
  }
}

// 2001 x 3 bytes a row: 43 rows a strip, so 97 rows make two full strips and a partial one.
INSTANTIATE_TEST_SUITE_P(Pictures, BitmapCodecWicBgrTest,
                         ::testing::Values(BgrCase{"one_pixel", 1, 1, false},
                                           BgrCase{"narrow_opaque", 37, 23, false},
                                           BgrCase{"narrow_translucent", 37, 23, true},
                                           BgrCase{"strips_opaque", 2001, 97, false},
                                           BgrCase{"strips_translucent", 2001, 97, true}),
                         [](const ::testing::TestParamInfo<BgrCase>& param_info) {
                           return std::string(param_info.param.name);
                         });

}  // namespace
