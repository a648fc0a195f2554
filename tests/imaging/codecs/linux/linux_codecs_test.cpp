// The Linux codecs: files saved through the registry are read back by an independent reader
// (Python 3 with PIL, /usr/bin/python3) pixel by pixel, and standard files written by that
// reader are decoded by our codecs.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "imaging/codecs/bitmap_codec_manager.h"
#include "imaging/codecs/register_codecs.h"
#include "imaging/support/registered_codecs_fixture.h"
#include "support/linux/run_command.h"
#include "support/scratch_dir.h"

namespace imaging {
namespace {

namespace fs = std::filesystem;

constexpr char kPython[] = "/usr/bin/python3";

struct TRgbaImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;  // straight alpha
};

// Decodes `file` with PIL into straight RGBA.
bool ReadWithPil(const std::string& file, TRgbaImage& image) {
  const std::string script =
      "import sys; from PIL import Image; im = Image.open(sys.argv[1]); im.load(); "
      "im = im.convert('RGBA'); sys.stdout.write('%d %d\\n' % im.size); sys.stdout.flush(); "
      "sys.stdout.buffer.write(im.tobytes())";
  const testsupport::TCommandResult decoded =
      testsupport::RunCommand({kPython, "-c", script, file});
  if (decoded.status != 0)
    return false;
  const std::string& output = decoded.output;
  const size_t newline = output.find('\n');
  if (newline == std::string::npos)
    return false;
  if (std::sscanf(output.c_str(), "%d %d", &image.width, &image.height) != 2)
    return false;
  image.rgba.assign(output.begin() + static_cast<std::ptrdiff_t>(newline) + 1, output.end());
  return image.rgba.size() == static_cast<size_t>(image.width) * image.height * 4;
}

// A 37 x 23 picture of 240 distinct opaque colours in 16 x 15 blocks, or with `with_alpha`
// every third pixel half transparent and every fifth fully transparent.
TRgbaImage TestPicture(bool with_alpha) {
  TRgbaImage image{37, 23, {}};
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const uint8_t r = static_cast<uint8_t>((x % 16) * 17);
      const uint8_t g = static_cast<uint8_t>((y % 15) * 17);
      const uint8_t b = static_cast<uint8_t>(255 - (x % 16) * 8);
      uint8_t a = 255;
      if (with_alpha && (x + y) % 3 == 0)
        a = 128;
      if (with_alpha && (x + y) % 5 == 0)
        a = 0;
      image.rgba.insert(image.rgba.end(), {r, g, b, a});
    }
  }
  return image;
}

// The surface form: BGRA, premultiplied.
void ToSurface(const TRgbaImage& image, TBitmapSurface& surface) {
  surface.SetSize(image.width, image.height);
  for (int y = 0; y < image.height; ++y) {
    uint8_t* out = surface.GetScanline(y);
    for (int x = 0; x < image.width; ++x) {
      const uint8_t* p = &image.rgba[static_cast<size_t>(y * image.width + x) * 4];
      const int a = p[3];
      out[x * 4 + 0] = static_cast<uint8_t>((p[2] * a + 127) / 255);
      out[x * 4 + 1] = static_cast<uint8_t>((p[1] * a + 127) / 255);
      out[x * 4 + 2] = static_cast<uint8_t>((p[0] * a + 127) / 255);
      out[x * 4 + 3] = static_cast<uint8_t>(a);
    }
  }
}

class LinuxCodecsTest : public testing_support::TRegisteredCodecsFixture {
 protected:
  void SetUp() override {
    if (!fs::exists(kPython))
      GTEST_SKIP() << "no /usr/bin/python3";
    TRegisteredCodecsFixture::SetUp();
  }
};

struct FormatCase {
  const char* extension;
  bool with_alpha;  // the format keeps alpha; otherwise it is dropped (read back opaque)
  int tolerance;    // per channel; 0 = exact, 255 = only the mean counts (lossy)
  double mean_tolerance;
};

class SavedFileTest : public LinuxCodecsTest, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(SavedFileTest, IndependentReaderSeesTheColours) {
  const FormatCase& c = GetParam();
  const TRgbaImage want = TestPicture(c.with_alpha);
  TBitmapSurface surface;
  ToSurface(want, surface);
  const std::string file = File(std::string("picture") + c.extension);
  ASSERT_TRUE(TBitmapCodecManager::SaveToFile(file, surface));

  TRgbaImage got;
  ASSERT_TRUE(ReadWithPil(file, got)) << file;
  ASSERT_EQ(got.width, want.width);
  ASSERT_EQ(got.height, want.height);
  double total = 0;  // over the opaque pixels
  int opaque = 0;
  for (size_t i = 0; i < want.rgba.size(); i += 4) {
    const int a = want.rgba[i + 3];
    ASSERT_EQ(got.rgba[i + 3], a) << "alpha at pixel " << i / 4;
    if (a == 0)
      continue;  // no colour to keep
    if (a == 255)
      ++opaque;
    // Premultiplying loses up to 255 / (2a) per channel of precision.
    const int slack = a == 255 ? 0 : (255 + a) / (2 * a) + 1;
    for (size_t k = 0; k < 3; ++k) {
      const int diff = std::abs(got.rgba[i + k] - want.rgba[i + k]);
      if (a == 255)
        total += diff;
      ASSERT_LE(diff, c.tolerance + slack) << "pixel " << i / 4 << " channel " << k;
    }
  }
  ASSERT_GT(opaque, 0);
  EXPECT_LE(total / (opaque * 3), c.mean_tolerance);
}

TEST_P(SavedFileTest, OwnDecoderReadsItBack) {
  const FormatCase& c = GetParam();
  TBitmapSurface surface;
  ToSurface(TestPicture(c.with_alpha), surface);
  const std::string file = File(std::string("again") + c.extension);
  ASSERT_TRUE(TBitmapCodecManager::SaveToFile(file, surface));
  const TImageSizeF size = TBitmapCodecManager::GetImageSize(file);
  EXPECT_EQ(size.Width, 37.0f);
  EXPECT_EQ(size.Height, 23.0f);
  TBitmapSurface loaded;
  ASSERT_TRUE(TBitmapCodecManager::LoadFromFile(file, loaded, 0));
  ASSERT_EQ(loaded.Width(), 37);
  ASSERT_EQ(loaded.Height(), 23);
  for (int64_t i = 0; i < surface.BlockSize(); ++i) {
    ASSERT_LE(std::abs(loaded.Bits()[i] - surface.Bits()[i]), c.tolerance + 1) << i;
  }
  // The stream path finds the codec by content.
  runtime::TFileStream stream(file, runtime::TFileMode::OpenRead);
  TBitmapSurface by_content;
  ASSERT_TRUE(TBitmapCodecManager::LoadFromStream(stream, by_content, 10));
  EXPECT_EQ(by_content.Width(), 10);  // scaled to fit 10 x 10, aspect kept
  EXPECT_EQ(by_content.Height(), 6);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, SavedFileTest,
    ::testing::Values(FormatCase{".bmp", false, 0, 0}, FormatCase{".png", true, 0, 0},
                      FormatCase{".ico", true, 0, 0}, FormatCase{".tif", true, 0, 0},
                      FormatCase{".tiff", false, 0, 0}, FormatCase{".gif", false, 0, 0},
                      FormatCase{".jpg", false, 255, 16.0}, FormatCase{".jpeg", false, 255, 16.0}),
    [](const auto& param_info) { return std::string(param_info.param.extension + 1); });

// More colours than a palette holds: giflib's quantiser picks 256 for this picture. Its mean
// error per colour channel (about 7 here) is far below the 12 of a fixed uniform palette of
// 6 x 7 x 6 levels.
TEST_F(LinuxCodecsTest, GifWithManyColoursIsQuantisedForThePicture) {
  TRgbaImage want{64, 64, {}};
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 64; ++x) {
      want.rgba.insert(want.rgba.end(), {static_cast<uint8_t>(x * 4), static_cast<uint8_t>(y * 4),
                                         static_cast<uint8_t>((x + y) * 2), 255});
    }
  }
  TBitmapSurface surface;
  ToSurface(want, surface);
  ASSERT_TRUE(TBitmapCodecManager::SaveToFile(File("many.gif"), surface));
  TRgbaImage got;
  ASSERT_TRUE(ReadWithPil(File("many.gif"), got));
  double total = 0;
  for (size_t i = 0; i < want.rgba.size(); i += 4) {
    for (size_t k = 0; k < 3; ++k)
      total += std::abs(got.rgba[i + k] - want.rgba[i + k]);
    ASSERT_EQ(got.rgba[i + 3], 255);
  }
  EXPECT_LE(total / static_cast<double>(want.rgba.size() / 4 * 3), 8.0);
}

TEST_F(LinuxCodecsTest, JpegQualityIsHonoured) {
  TBitmapSurface surface;
  ToSurface(TestPicture(false), surface);
  const TBitmapCodecSaveParams low{5};
  const TBitmapCodecSaveParams high{95};
  ASSERT_TRUE(TBitmapCodecManager::SaveToFile(File("low.jpg"), surface, &low));
  ASSERT_TRUE(TBitmapCodecManager::SaveToFile(File("high.jpg"), surface, &high));
  EXPECT_LT(fs::file_size(File("low.jpg")), fs::file_size(File("high.jpg")));
}

// Standard BMPs written by the independent writer in the common depths.
struct BmpCase {
  const char* mode;  // PIL mode the picture is converted to before saving
  int tolerance;
};

class StandardBmpTest : public LinuxCodecsTest, public ::testing::WithParamInterface<BmpCase> {};

TEST_P(StandardBmpTest, DecodesLikeTheIndependentReader) {
  const BmpCase& c = GetParam();
  const std::string file = File(std::string("pil_") + c.mode + ".bmp");
  const std::string script =
      "import sys; from PIL import Image; im = Image.new('RGB', (29, 13)); "
      "im.putdata([((x * 9) % 256, (y * 19) % 256, (x * y) % 256) for y in range(13) "
      "for x in range(29)]); im.convert(sys.argv[1]).save(sys.argv[2])";
  ASSERT_EQ(testsupport::RunCommand({kPython, "-c", script, c.mode, file}).status, 0);
  TRgbaImage want;
  ASSERT_TRUE(ReadWithPil(file, want));
  TBitmapSurface loaded;
  ASSERT_TRUE(TBitmapCodecManager::LoadFromFile(file, loaded, 0)) << c.mode;
  ASSERT_EQ(loaded.Width(), want.width);
  ASSERT_EQ(loaded.Height(), want.height);
  for (int y = 0; y < want.height; ++y) {
    const uint8_t* row = loaded.GetScanline(y);
    for (int x = 0; x < want.width; ++x) {
      const uint8_t* w = &want.rgba[static_cast<size_t>(y * want.width + x) * 4];
      ASSERT_NEAR(row[x * 4 + 2], w[0], c.tolerance) << c.mode << " " << x << "," << y;
      ASSERT_NEAR(row[x * 4 + 1], w[1], c.tolerance);
      ASSERT_NEAR(row[x * 4 + 0], w[2], c.tolerance);
      ASSERT_EQ(row[x * 4 + 3], 255);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Depths, StandardBmpTest,
                         ::testing::Values(BmpCase{"1", 0}, BmpCase{"L", 0}, BmpCase{"P", 0},
                                           BmpCase{"RGB", 0}),
                         [](const auto& param_info) { return std::string(param_info.param.mode); });

// The fuzz seeds, written by the independent writer in the variants the readers handle
// (interlaced PNG and GIF, palettes, 16-bit grey, progressive and grey JPEG, compressed TIFF,
// V5 and bit-field BMPs), decode to the independent reader's pixels, premultiplied.
TEST_F(LinuxCodecsTest, SeedFilesDecodeLikeTheIndependentReader) {
  int files = 0;
  for (const char* folder : {"bmp", "png", "gif", "jpg", "tif"}) {
    for (const auto& entry :
         fs::directory_iterator(fs::path(CAMSNAP_SOURCE_DIR) / "fuzz" / "seeds" / folder)) {
      const std::string file = entry.path().string();
      if (file.find("grey16") != std::string::npos)
        continue;  // PIL clips 16-bit samples to 8 bits where a reader keeps the high byte
      if (file.find("rle") != std::string::npos)
        continue;  // PIL 9 reads four bytes for a delta and drops the last nibble of an odd
                   // RLE4 absolute run; bitmap_codec_bmp_test holds these files to WIC's pixels
      SCOPED_TRACE(file);
      ++files;
      TRgbaImage want;
      ASSERT_TRUE(ReadWithPil(file, want));
      TBitmapSurface loaded;
      ASSERT_TRUE(TBitmapCodecManager::LoadFromFile(file, loaded, 0));
      ASSERT_EQ(loaded.Width(), want.width);
      ASSERT_EQ(loaded.Height(), want.height);
      // JPEG decoders may round their transforms differently; 5- and 6-bit channels are widened
      // by rounding here and by bit replication there.
      const int tolerance = std::string(folder) == "jpg"            ? 2
                            : file.find("565") != std::string::npos ? 1
                                                                    : 0;
      for (int y = 0; y < want.height; ++y) {
        const uint8_t* row = loaded.GetScanline(y);
        for (int x = 0; x < want.width; ++x) {
          const uint8_t* w = &want.rgba[static_cast<size_t>(y * want.width + x) * 4];
          const int a = w[3];
          ASSERT_EQ(row[x * 4 + 3], a) << x << "," << y;
          for (int k = 0; k < 3; ++k)
            ASSERT_NEAR(row[x * 4 + 2 - k], (w[k] * a + 127) / 255, tolerance) << x << "," << y;
        }
      }
    }
  }
  EXPECT_GE(files, 15);
}

TEST_F(LinuxCodecsTest, BrokenFilesAreRefused) {
  struct Case {
    const char* name;
    std::string bytes;
  };
  const std::vector<Case> cases = {
      {"empty.bmp", ""},
      {"short.bmp", "BM\x10\x00"},
      {"text.png", "not a png at all"},
      {"cut.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16)},
      {"cut.gif", "GIF89a\x10"},
      {"cut.tif", std::string("II*\0\x08\0\0\0", 8)},
      {"cut.jpg", "\xFF\xD8\xFF\xE0"},
  };
  for (const Case& c : cases) {
    {
      runtime::TFileStream out(File(c.name), runtime::TFileMode::Create);
      out.WriteBuffer(c.bytes.data(), static_cast<int64_t>(c.bytes.size()));
    }
    TBitmapSurface surface;
    EXPECT_FALSE(TBitmapCodecManager::LoadFromFile(File(c.name), surface, 0)) << c.name;
  }
}

}  // namespace
}  // namespace imaging
