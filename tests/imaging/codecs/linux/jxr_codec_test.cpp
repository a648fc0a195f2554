// The JPEG XR codec: pictures saved as ".wmp" read back pixel by pixel by the JPEG XR
// command-line decoder (its TIFF output read with PIL); failing streams and empty pictures are
// refused; loading is refused for every file, good or hostile, without reaching the library.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "imaging/bitmap/bitmap.h"
#include "imaging/codecs/bitmap_codec_manager.h"
#include "imaging/codecs/bitmap_files.h"
#include "imaging/codecs/linux/bitmap_codec_jxr.h"
#include "imaging/codecs/register_codecs.h"
#include "imaging/imaging_errors.h"
#include "imaging/support/registered_codecs_fixture.h"
#include "runtime/stream.h"
#include "support/linux/run_command.h"
#include "support/scratch_dir.h"

namespace imaging {
namespace {

namespace fs = std::filesystem;

constexpr char kPython[] = "/usr/bin/python3";
constexpr char kDecoderTool[] = "/usr/bin/JxrDecApp";

// A picture whose colours differ from pixel to pixel; `alpha` puts half and fully transparent
// pixels in a pattern. The surface holds BGRA premultiplied.
void MakePicture(int32_t width, int32_t height, bool alpha, TBitmapSurface& surface) {
  surface.SetSize(width, height);
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* row = surface.GetScanline(y);
    for (int32_t x = 0; x < width; ++x) {
      const int r = (x * 37 + y * 11) % 256;
      const int g = (y * 29 + 80) % 256;
      const int b = (255 + 256 * 4 - x * 13 + y * 7) % 256;
      int a = 255;
      if (alpha && (x + y) % 3 == 0)
        a = 128;
      if (alpha && (x + 2 * y) % 7 == 0)
        a = 0;
      row[x * 4 + 0] = static_cast<uint8_t>((b * a + 127) / 255);
      row[x * 4 + 1] = static_cast<uint8_t>((g * a + 127) / 255);
      row[x * 4 + 2] = static_cast<uint8_t>((r * a + 127) / 255);
      row[x * 4 + 3] = static_cast<uint8_t>(a);
    }
  }
}

// Decodes `file` with the command-line decoder to a TIFF in the file's own layout and reads that
// with PIL into straight RGBA.
bool ReadWithDecoderTool(const fs::path& file, int& width, int& height,
                         std::vector<uint8_t>& rgba) {
  const fs::path input = fs::path(file).replace_extension(".jxr");  // the tool goes by extension
  const fs::path tiff = fs::path(file).replace_extension(".tool.tif");
  fs::copy_file(file, input, fs::copy_options::overwrite_existing);
  if (testsupport::RunCommand({kDecoderTool, "-i", input.string(), "-o", tiff.string()}).status !=
      0) {
    return false;
  }
  const std::string script =
      "import sys; from PIL import Image; im = Image.open(sys.argv[1]); im.load(); "
      "im = im.convert('RGBA'); sys.stdout.write('%d %d\\n' % im.size); sys.stdout.flush(); "
      "sys.stdout.buffer.write(im.tobytes())";
  const testsupport::TCommandResult decoded =
      testsupport::RunCommand({kPython, "-c", script, tiff.string()});
  if (decoded.status != 0)
    return false;
  const std::string& output = decoded.output;
  const size_t newline = output.find('\n');
  if (newline == std::string::npos || std::sscanf(output.c_str(), "%d %d", &width, &height) != 2)
    return false;
  rgba.assign(output.begin() + static_cast<std::ptrdiff_t>(newline) + 1, output.end());
  return rgba.size() == static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
}

// A stream that takes `limit` bytes, then refuses every further write.
class TFailingStream : public runtime::TMemoryStream {
 public:
  explicit TFailingStream(int64_t limit) : limit_(limit) {}
  int64_t Write(const void* buffer, int64_t count) override {
    if (Size() + count > limit_)
      return 0;
    return TMemoryStream::Write(buffer, count);
  }

 private:
  int64_t limit_;
};

class JxrCodecTest : public testing_support::TRegisteredCodecsFixture {};

struct PictureCase {
  const char* name;
  int32_t width;
  int32_t height;
  bool alpha;
};

const PictureCase kPictures[] = {
    {"one_pixel", 1, 1, false},       {"odd_opaque", 37, 23, false},
    {"odd_with_alpha", 37, 23, true}, {"several_macroblocks_with_alpha", 50, 33, true},
    {"one_row", 70, 1, true},
};

class JxrPictureTest : public JxrCodecTest, public ::testing::WithParamInterface<PictureCase> {};

// Lossless: the decoder tool gives every alpha exactly and every opaque colour exactly; the
// translucent colours, which it hands over divided by alpha, premultiply back within rounding.
TEST_P(JxrPictureTest, DecoderToolSeesTheColours) {
  if (!fs::exists(kDecoderTool) || !fs::exists(kPython))
    GTEST_SKIP() << "no JPEG XR decoder tool or python3";
  const PictureCase& c = GetParam();
  TBitmapSurface surface;
  MakePicture(c.width, c.height, c.alpha, surface);
  const std::string file = File("tool.wmp");
  ASSERT_TRUE(TBitmapCodecManager::SaveToFile(file, surface));

  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;
  ASSERT_TRUE(ReadWithDecoderTool(file, width, height, rgba));
  ASSERT_EQ(width, c.width);
  ASSERT_EQ(height, c.height);
  for (int32_t y = 0; y < c.height; ++y) {
    const uint8_t* row = surface.GetScanline(y);
    for (int32_t x = 0; x < c.width; ++x) {
      const uint8_t* want = row + x * 4;  // B, G, R, A premultiplied
      const uint8_t* got = &rgba[(static_cast<size_t>(y) * c.width + x) * 4];  // straight RGBA
      const int a = want[3];
      ASSERT_EQ(got[3], a) << "alpha at x " << x << " y " << y;
      for (int k = 0; k < 3; ++k) {
        if (a == 255) {
          ASSERT_EQ(got[k], want[2 - k]) << "x " << x << " y " << y << " channel " << k;
          continue;
        }
        // Premultiplied back from the tool's straight colour, within rounding.
        const int back = (got[k] * a + 127) / 255;
        ASSERT_LE(std::abs(back - want[2 - k]), 1) << "x " << x << " y " << y << " channel " << k;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Pictures, JxrPictureTest, ::testing::ValuesIn(kPictures),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(JxrCodecTest, QualityTradesSizeForError) {
  if (!fs::exists(kDecoderTool) || !fs::exists(kPython))
    GTEST_SKIP() << "no JPEG XR decoder tool or python3";
  TBitmapSurface surface;
  MakePicture(64, 48, false, surface);
  struct QualityCase {
    int32_t quality;
    double max_mean_error;  // per channel
  };
  const QualityCase cases[] = {{95, 2.0}, {60, 8.0}, {5, 60.0}};
  std::vector<uintmax_t> sizes;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.quality);
    const TBitmapCodecSaveParams params{c.quality};
    const std::string file = File("q" + std::to_string(c.quality) + ".wmp");
    ASSERT_TRUE(TBitmapCodecManager::SaveToFile(file, surface, &params));
    sizes.push_back(fs::file_size(file));
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
    ASSERT_TRUE(ReadWithDecoderTool(file, width, height, rgba));
    ASSERT_EQ(static_cast<int64_t>(rgba.size()), surface.BlockSize());
    double total = 0;
    for (int64_t i = 0; i < surface.BlockSize(); i += 4) {
      for (int k = 0; k < 3; ++k)
        total += std::abs(rgba[static_cast<size_t>(i + k)] - surface.Bits()[i + 2 - k]);
    }
    EXPECT_LE(total / static_cast<double>(surface.BlockSize() / 4 * 3), c.max_mean_error);
  }
  EXPECT_GT(sizes[0], sizes[1]);
  EXPECT_GT(sizes[1], sizes[2]);
  // Quality 100 is the lossless file.
  const TBitmapCodecSaveParams lossless{100};
  ASSERT_TRUE(TBitmapCodecManager::SaveToFile(File("q100.wmp"), surface, &lossless));
  EXPECT_GT(fs::file_size(File("q100.wmp")), sizes[0]);
}

TEST_F(JxrCodecTest, SavesAtAStreamPosition) {
  TBitmapSurface surface;
  MakePicture(20, 17, false, surface);
  runtime::TMemoryStream stream;
  const char prefix[] = "some bytes before the picture";
  stream.WriteBuffer(prefix, sizeof prefix);
  TBitmapCodecJXR codec;
  ASSERT_TRUE(codec.SaveToStream(stream, surface, ".wmp", nullptr));
  const int64_t end = stream.Position();
  EXPECT_EQ(end, stream.Size());

  stream.SetPosition(sizeof prefix);
  EXPECT_TRUE(TBitmapCodecJXR::IsValid(stream));
  EXPECT_EQ(stream.Position(), static_cast<int64_t>(sizeof prefix));
  stream.SetPosition(0);
  EXPECT_FALSE(TBitmapCodecJXR::IsValid(stream));

  // The bytes from the prefix on are a whole picture of their own.
  if (!fs::exists(kDecoderTool) || !fs::exists(kPython))
    GTEST_SKIP() << "no JPEG XR decoder tool or python3";
  const std::string file = File("at_position.wmp");
  {
    runtime::TFileStream out(file, runtime::TFileMode::Create);
    out.WriteBuffer(stream.Memory() + sizeof prefix, end - static_cast<int64_t>(sizeof prefix));
  }
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;
  ASSERT_TRUE(ReadWithDecoderTool(file, width, height, rgba));
  ASSERT_EQ(width, 20);
  ASSERT_EQ(height, 17);
  for (int64_t i = 0; i < surface.BlockSize(); i += 4) {
    for (int k = 0; k < 3; ++k)
      ASSERT_EQ(rgba[static_cast<size_t>(i + k)], surface.Bits()[i + 2 - k]) << i / 4;
  }
}

TEST_F(JxrCodecTest, EmptyPictureIsRefusedAndLeavesNoFile) {
  TBitmapSurface empty;
  EXPECT_FALSE(TBitmapCodecManager::SaveToFile(File("empty.wmp"), empty));
  EXPECT_TRUE(fs::is_empty(dir_));
  runtime::TMemoryStream stream;
  TBitmapCodecJXR codec;
  EXPECT_FALSE(codec.SaveToStream(stream, empty, ".wmp", nullptr));
  EXPECT_EQ(stream.Size(), 0);
}

TEST_F(JxrCodecTest, FailingStreamGivesFalse) {
  TBitmapSurface surface;
  MakePicture(40, 30, true, surface);
  runtime::TMemoryStream whole;
  TBitmapCodecJXR codec;
  ASSERT_TRUE(codec.SaveToStream(whole, surface, ".wmp", nullptr));
  // Writes refused from the start, within the header, and within the pixel data.
  for (const int64_t limit : {int64_t{0}, int64_t{10}, whole.Size() / 2, whole.Size() - 1}) {
    SCOPED_TRACE(limit);
    TFailingStream stream(limit);
    EXPECT_FALSE(codec.SaveToStream(stream, surface, ".wmp", nullptr));
  }
}

// Files that must load as false, without harm: loading is refused whatever the file holds, a
// good picture or one that made jxrlib's parser assert (ending the process) when it was used.
struct BrokenCase {
  const char* name;
  // Builds the bytes from a good file.
  std::vector<uint8_t> (*make)(const std::vector<uint8_t>& good);
};

const BrokenCase kBroken[] = {
    {"good", [](const std::vector<uint8_t>& good) { return good; }},
    {"directory_entry_that_asserts",
     [](const std::vector<uint8_t>&) {
       return std::vector<uint8_t>{0x49, 0x49, 0xbc, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00,
                                   0x00, 0x0a, 0x00, 0x00, 0x00, 0x02, 0xbc, 0x04, 0x00,
                                   0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0xa2, 0x47};
     }},
    {"empty", [](const std::vector<uint8_t>&) { return std::vector<uint8_t>{}; }},
    {"signature_only",
     [](const std::vector<uint8_t>& good) {
       return std::vector<uint8_t>(good.begin(), good.begin() + 4);
     }},
    {"header_only",
     [](const std::vector<uint8_t>& good) {
       return std::vector<uint8_t>(good.begin(), good.begin() + 40);
     }},
    {"truncated_half",
     [](const std::vector<uint8_t>& good) {
       return std::vector<uint8_t>(good.begin(),
                                   good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2));
     }},
    {"directory_offset_out_of_range",
     [](const std::vector<uint8_t>& good) {
       std::vector<uint8_t> bytes = good;
       bytes[4] = bytes[5] = bytes[6] = bytes[7] = 0xff;
       return bytes;
     }},
    {"signature_then_zeros",
     [](const std::vector<uint8_t>& good) {
       std::vector<uint8_t> bytes(good.begin(), good.begin() + 4);
       bytes.resize(good.size(), 0);
       return bytes;
     }},
    {"png_bytes",
     [](const std::vector<uint8_t>&) {
       return std::vector<uint8_t>{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 0};
     }},
};

class JxrBrokenTest : public JxrCodecTest, public ::testing::WithParamInterface<BrokenCase> {};

TEST_P(JxrBrokenTest, LoadsAsFalse) {
  TBitmapSurface surface;
  MakePicture(40, 30, true, surface);
  runtime::TMemoryStream good;
  TBitmapCodecJXR codec;
  ASSERT_TRUE(codec.SaveToStream(good, surface, ".wmp", nullptr));
  const std::vector<uint8_t> bytes =
      GetParam().make(std::vector<uint8_t>(good.Memory(), good.Memory() + good.Size()));

  runtime::TMemoryStream stream;
  if (!bytes.empty())
    stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  stream.SetPosition(0);
  TBitmapSurface loaded;
  EXPECT_FALSE(codec.LoadFromStream(stream, loaded, 0));
  EXPECT_EQ(loaded.Width(), 0);

  const std::string file = File("broken.wmp");
  {
    runtime::TFileStream out(file, runtime::TFileMode::Create);
    if (!bytes.empty())
      out.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  }
  EXPECT_FALSE(TBitmapCodecManager::LoadFromFile(file, loaded, 0));
  EXPECT_EQ(TBitmapCodecManager::GetImageSize(file).Width, 0.0f);

  // Through the bitmap, as a program would load it: the one failure a load reports.
  TBitmap bitmap;
  try {
    LoadFromFile(bitmap, file);
    ADD_FAILURE() << "loaded";
  } catch (const EBitmapLoadingFailed& e) {
    EXPECT_EQ(e.Message(), "Loading bitmap failed (" + file + ").");
  }
  stream.SetPosition(0);
  if (!bytes.empty()) {
    try {
      LoadFromStream(bitmap, stream);
      ADD_FAILURE() << "loaded";
    } catch (const EBitmapLoadingFailed& e) {
      EXPECT_EQ(e.Message(), "Loading bitmap failed.");
    }
  }
  EXPECT_TRUE(bitmap.IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Broken, JxrBrokenTest, ::testing::ValuesIn(kBroken),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace imaging
