// Writes pictures through the codec into the directory named by CAMSNAP_WIC_EXPORT_DIR (a host
// path), so that a reader on the host that shares no code with the imaging component can check
// them (read_exported_pictures.sh, run by CTest after this test).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "imaging/codecs/windows/bitmap_codec_wic.h"
#include "imaging/codecs/windows/support/wic_test_support.h"
#include "runtime/windows/wide_text.h"

namespace {

class BitmapCodecWicExportTest : public wictest::WicTest {};

TEST_F(BitmapCodecWicExportTest, WritesPicturesForTheHostReader) {
  const char* host_dir = std::getenv("CAMSNAP_WIC_EXPORT_DIR");
  if (host_dir == nullptr || *host_dir == '\0')
    GTEST_SKIP() << "CAMSNAP_WIC_EXPORT_DIR is not set";
  const std::string dir = wictest::HostPathToWindows(host_dir);
  CreateDirectoryW(runtime::Utf8ToUtf16(dir).c_str(), nullptr);
  const char* const names[] = {"picture.bmp", "picture_capitals.BMP", "picture.png",
                               "picture.tif", "picture.gif",          "picture.ico"};
  // Nothing of an earlier run may stand in for this one's files.
  for (const std::string& old : wictest::ListFiles(dir)) {
    DeleteFileW(runtime::Utf8ToUtf16(dir + "\\" + old).c_str());
  }

  const auto surface = wictest::MakePattern(37, 23);
  imaging::TBitmapCodecWIC codec;
  for (const char* name : names) {
    EXPECT_TRUE(codec.SaveToFile(dir + "\\" + name, *surface, nullptr)) << name;
  }
  // The expected pixels as straight RGBA and RGB rows, top row first (the pattern is opaque).
  std::string rgba;
  std::string rgb;
  for (int32_t y = 0; y < surface->Height(); ++y) {
    const uint8_t* row = surface->GetScanline(y);
    for (int32_t x = 0; x < surface->Width(); ++x) {
      const char pixel[] = {static_cast<char>(row[x * 4 + 2]), static_cast<char>(row[x * 4 + 1]),
                            static_cast<char>(row[x * 4 + 0]), static_cast<char>(row[x * 4 + 3])};
      rgba.append(pixel, 4);
      rgb.append(pixel, 3);
    }
  }
  wictest::WriteFileBytes(dir + "\\expected.rgba", rgba);
  wictest::WriteFileBytes(dir + "\\expected.rgb", rgb);
  wictest::WriteFileBytes(dir + "\\expected.size", "37 23\n");

  // The same picture made translucent (premultiplied): a BMP holds no alpha, so the file must
  // hold the premultiplied colours, i.e. the picture as composited over black.
  imaging::TBitmapSurface translucent;
  translucent.Assign(surface.get());
  std::string translucent_rgb;
  for (int32_t y = 0; y < translucent.Height(); ++y) {
    uint8_t* row = translucent.GetScanline(y);
    for (int32_t x = 0; x < translucent.Width(); ++x) {
      const int alpha = (x * 7 + y * 13) % 256;
      uint8_t* pixel = row + x * 4;
      for (int c = 0; c < 3; ++c)
        pixel[c] = static_cast<uint8_t>((pixel[c] * alpha + 127) / 255);
      pixel[3] = static_cast<uint8_t>(alpha);
      const char rgb_pixel[] = {static_cast<char>(pixel[2]), static_cast<char>(pixel[1]),
                                static_cast<char>(pixel[0])};
      translucent_rgb.append(rgb_pixel, 3);
    }
  }
  EXPECT_TRUE(codec.SaveToFile(dir + "\\picture_translucent.bmp", translucent, nullptr));
  wictest::WriteFileBytes(dir + "\\expected_translucent.rgb", translucent_rgb);
}

}  // namespace
