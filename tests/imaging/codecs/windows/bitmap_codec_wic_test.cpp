#include "imaging/codecs/windows/bitmap_codec_wic.h"
#include "imaging/codecs/windows/stream_adapter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "imaging/codecs/windows/support/wic_test_support.h"
#include "imaging/imaging_errors.h"
#include "imaging/support/rle_bmp_cases.h"
#include "imaging/support/surface_pixels.h"
#include "runtime/exception.h"
#include "runtime/text.h"
#include "runtime/windows/wide_text.h"

namespace {

using imaging::TBitmapCodecSaveParams;
using imaging::TBitmapCodecWIC;
using imaging::TBitmapSurface;
using imaging::TCustomBitmapCodecWIC;
using wictest::TScratchDir;

// The system's text for `error`, trimmed at the end as the file-creation message shows it.
std::string SystemText(DWORD error) {
  wchar_t* buffer = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text = runtime::Utf16ToUtf8(std::wstring_view(buffer, length));
  LocalFree(buffer);
  while (!text.empty() && (static_cast<unsigned char>(text.back()) <= ' ' || text.back() == '.')) {
    text.pop_back();
  }
  return text;
}

class BitmapCodecWicTest : public wictest::WicTest {
 protected:
  TBitmapCodecWIC codec_;
};

// Every container the codec writes, read back through the imaging component pixel by pixel.
struct SaveCase {
  const char* name;
  const char* extension;
  const char* container;  // what the file must hold
  int tolerance;          // largest difference of any channel byte
  bool gradient;          // many colours (lossy formats) instead of the 256-colour pattern
};

class BitmapCodecWicSaveTest : public BitmapCodecWicTest,
                               public ::testing::WithParamInterface<SaveCase> {};

TEST_P(BitmapCodecWicSaveTest, SavesAndReadsBackTheColours) {
  const SaveCase& c = GetParam();
  TScratchDir dir;
  const std::string file = dir.File(std::string("picture") + c.extension);
  const auto surface = c.gradient ? wictest::MakeGradient(64, 48) : wictest::MakePattern(37, 23);

  ASSERT_TRUE(codec_.SaveToFile(file, *surface, nullptr));
  ASSERT_EQ(dir.Files(), std::vector<std::string>{std::string("picture") + c.extension});

  const wictest::TDecodedFile decoded = wictest::DecodeWithWic(file);
  ASSERT_TRUE(decoded.ok);
  EXPECT_EQ(wictest::ContainerName(decoded.container), c.container);
  EXPECT_EQ(decoded.width, static_cast<UINT>(surface->Width()));
  EXPECT_EQ(decoded.height, static_cast<UINT>(surface->Height()));
  const int difference = wictest::MaxDifference(decoded.pixels, *surface);
  EXPECT_GE(difference, 0);
  EXPECT_LE(difference, c.tolerance);
  std::cout << c.extension << ": " << wictest::ContainerName(decoded.container) << ", "
            << wictest::PixelFormatName(decoded.pixel_format) << " in the file, "
            << wictest::ReadFileBytes(file).size() << " bytes, largest difference " << difference
            << "\n";
}

INSTANTIATE_TEST_SUITE_P(Extensions, BitmapCodecWicSaveTest,
                         ::testing::Values(SaveCase{"bmp", ".bmp", "BMP", 0, false},
                                           SaveCase{"bmp_capitals", ".BMP", "BMP", 0, false},
                                           SaveCase{"bmp_mixed", ".Bmp", "BMP", 0, false},
                                           SaveCase{"png", ".png", "PNG", 0, false},
                                           SaveCase{"gif", ".gif", "GIF", 0, false},
                                           SaveCase{"tif", ".tif", "TIFF", 0, false},
                                           SaveCase{"tiff", ".tiff", "TIFF", 0, false},
                                           SaveCase{"ico", ".ico", "PNG", 0, false},
                                           SaveCase{"jpg", ".jpg", "JPEG", 24, true},
                                           SaveCase{"jpeg", ".jpeg", "JPEG", 24, true},
                                           SaveCase{"jpg_capitals", ".JPG", "JPEG", 24, true}),
                         [](const ::testing::TestParamInfo<SaveCase>& param_info) {
                           return std::string(param_info.param.name);
                         });

TEST_F(BitmapCodecWicTest, IcoFilesHoldPngData) {
  TScratchDir dir;
  const std::string file = dir.File("icon.ico");
  ASSERT_TRUE(codec_.SaveToFile(file, *wictest::MakePattern(16, 16), nullptr));
  const std::vector<uint8_t> bytes = wictest::ReadFileBytes(file);
  const uint8_t png_signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  ASSERT_GE(bytes.size(), sizeof(png_signature));
  EXPECT_EQ(std::memcmp(bytes.data(), png_signature, sizeof(png_signature)), 0);
}

TEST_F(BitmapCodecWicTest, ManyColoursSurviveTheGifPalette) {
  // More than 256 colours: the imaging component chooses the palette, so colours come back
  // close, not exact.
  TScratchDir dir;
  const std::string file = dir.File("gradient.gif");
  const auto surface = wictest::MakeGradient(64, 48);
  ASSERT_TRUE(codec_.SaveToFile(file, *surface, nullptr));
  const wictest::TDecodedFile decoded = wictest::DecodeWithWic(file);
  ASSERT_TRUE(decoded.ok);
  EXPECT_EQ(wictest::PixelFormatName(decoded.pixel_format), "8bppIndexed");
  const int difference = wictest::MaxDifference(decoded.pixels, *surface);
  EXPECT_GE(difference, 0);
  EXPECT_LE(difference, 48);
}

TEST_F(BitmapCodecWicTest, TranslucentPixelsKeepTheirPremultipliedValues) {
  // Premultiplied colours with exact straight forms; PNG stores straight alpha, TIFF takes the
  // premultiplied rows as they are.
  TBitmapSurface surface;
  surface.SetSize(4, 1, imaging::TPixelFormat::BGRA);
  const uint8_t pixels[] = {0,    0,    0,    0,    0x40, 0x20, 0x10, 0x80,
                            0x33, 0x66, 0x99, 0xff, 0x11, 0x22, 0x33, 0x33};
  std::memcpy(surface.Bits(), pixels, sizeof(pixels));
  for (const char* extension : {".png", ".tif"}) {
    TScratchDir dir;
    const std::string file = dir.File(std::string("alpha") + extension);
    ASSERT_TRUE(codec_.SaveToFile(file, surface, nullptr)) << extension;
    const wictest::TDecodedFile decoded = wictest::DecodeWithWic(file);
    ASSERT_TRUE(decoded.ok) << extension;
    EXPECT_LE(wictest::MaxDifference(decoded.pixels, surface), 1) << extension;
    EXPECT_EQ(decoded.pixels[3 * 4 + 3], 0x33) << extension;  // alpha itself is exact
  }
}

TEST_F(BitmapCodecWicTest, WmpCannotBeEncodedAndLeavesNoFile) {
  TScratchDir dir;
  EXPECT_FALSE(codec_.SaveToFile(dir.File("picture.wmp"), *wictest::MakePattern(8, 8), nullptr));
  EXPECT_TRUE(dir.Files().empty());
}

TEST_F(BitmapCodecWicTest, AnEmptyPictureReportsFailureAndLeavesNoFile) {
  // The encoders refuse a 0 x 0 picture; with the safe save nothing is left, and an existing
  // file of that name keeps its content.
  TScratchDir dir;
  TBitmapSurface empty;
  for (const char* extension : {".bmp", ".png", ".jpg", ".tif", ".gif"}) {
    EXPECT_FALSE(codec_.SaveToFile(dir.File(std::string("empty") + extension), empty, nullptr))
        << extension;
  }
  EXPECT_TRUE(dir.Files().empty());
  wictest::WriteFileBytes(dir.File("kept.bmp"), "previous content\n");
  EXPECT_FALSE(codec_.SaveToFile(dir.File("kept.bmp"), empty, nullptr));
  EXPECT_EQ(dir.Files(), std::vector<std::string>{"kept.bmp"});
  const std::vector<uint8_t> kept = wictest::ReadFileBytes(dir.File("kept.bmp"));
  EXPECT_EQ(std::string(kept.begin(), kept.end()), "previous content\n");
}

TEST_F(BitmapCodecWicTest, SavingOverAFileReplacesItsContent) {
  TScratchDir dir;
  const std::string file = dir.File("over.bmp");
  wictest::WriteFileBytes(file, std::string(100000, 'x'));
  const auto surface = wictest::MakePattern(8, 4);
  ASSERT_TRUE(codec_.SaveToFile(file, *surface, nullptr));
  ASSERT_TRUE(codec_.SaveToFile(dir.File("fresh.bmp"), *surface, nullptr));
  EXPECT_EQ(wictest::ReadFileBytes(file), wictest::ReadFileBytes(dir.File("fresh.bmp")));
  EXPECT_EQ(dir.Files(), (std::vector<std::string>{"fresh.bmp", "over.bmp"}));
}

TEST_F(BitmapCodecWicTest, AMissingDirectoryGivesTheSystemsTextForTheAbsoluteName) {
  TScratchDir dir;
  wchar_t previous[MAX_PATH];
  ASSERT_GT(GetCurrentDirectoryW(MAX_PATH, previous), 0u);
  ASSERT_TRUE(SetCurrentDirectoryW(runtime::Utf8ToUtf16(dir.Path()).c_str()));
  std::string message;
  try {
    codec_.SaveToFile("missing\\picture.bmp", *wictest::MakePattern(4, 4), nullptr);
  } catch (const runtime::EFCreateError& error) {
    message = error.Message();
  }
  SetCurrentDirectoryW(previous);
  EXPECT_EQ(message, "Cannot create file \"" + dir.Path() + "\\missing\\picture.bmp\". " +
                         SystemText(ERROR_PATH_NOT_FOUND));
  EXPECT_TRUE(dir.Files().empty());
  std::cout << "missing directory: " << message << "\n";
}

TEST_F(BitmapCodecWicTest, SaveParamsAreAcceptedByEveryFormat) {
  // The quality goes to the encoder's options; formats without a quality setting ignore it.
  // (The JPEG encoder of Wine ignores it as well: the sizes are printed, not compared.)
  TScratchDir dir;
  const auto surface = wictest::MakeGradient(64, 48);
  const TBitmapCodecSaveParams params[] = {{5}, {100}, {-20}, {250}};
  for (const TBitmapCodecSaveParams& p : params) {
    for (const char* extension : {".jpg", ".png", ".bmp", ".tif", ".gif"}) {
      const std::string file = dir.File(runtime::Format("q%d%s", p.Quality, extension));
      ASSERT_TRUE(codec_.SaveToFile(file, *surface, &p)) << p.Quality << extension;
      const wictest::TDecodedFile decoded = wictest::DecodeWithWic(file);
      ASSERT_TRUE(decoded.ok) << p.Quality << extension;
      EXPECT_LE(wictest::MaxDifference(decoded.pixels, *surface), 48) << p.Quality << extension;
    }
  }
  std::cout << "JPEG quality 5: " << wictest::ReadFileBytes(dir.File("q5.jpg")).size()
            << " bytes, quality 100: " << wictest::ReadFileBytes(dir.File("q100.jpg")).size()
            << " bytes\n";
}

TEST_F(BitmapCodecWicTest, SaveToStreamWritesAtThePositionAndOtherExtensionsGivePng) {
  const auto surface = wictest::MakePattern(20, 10);
  struct StreamCase {
    const char* extension;
    const char* container;
  };
  const StreamCase cases[] = {{".png", "PNG"}, {".ico", "PNG"}, {".xyz", "PNG"},
                              {"", "PNG"},     {".bmp", "BMP"}, {".TIFF", "TIFF"}};
  for (const StreamCase& c : cases) {
    runtime::TMemoryStream stream;
    stream.WriteBuffer("head", 4);
    ASSERT_TRUE(codec_.SaveToStream(stream, *surface, c.extension, nullptr)) << c.extension;
    ASSERT_GT(stream.Size(), 4) << c.extension;
    EXPECT_EQ(std::memcmp(stream.Memory(), "head", 4), 0) << c.extension;
    const std::vector<uint8_t> data(stream.Memory() + 4, stream.Memory() + stream.Size());
    const wictest::TDecodedFile decoded = wictest::DecodeBytesWithWic(data);
    ASSERT_TRUE(decoded.ok) << c.extension;
    EXPECT_EQ(wictest::ContainerName(decoded.container), c.container) << c.extension;
    EXPECT_EQ(wictest::MaxDifference(decoded.pixels, *surface), 0) << c.extension;
  }
}

TEST_F(BitmapCodecWicTest, AFailingStreamMakesTheSaveFail) {
  // The encoder reports the failed write somewhere after its frame was made; the save must say
  // so instead of succeeding.
  const auto surface = wictest::MakeGradient(64, 48);
  struct FailCase {
    const char* extension;
    int64_t limit;
    bool raise;
  };
  const FailCase cases[] = {
      {".bmp", 0, false},   {".bmp", 10, false},  {".bmp", 5000, false}, {".bmp", 5000, true},
      {".png", 0, false},   {".png", 100, false}, {".png", 100, true},   {".jpg", 50, false},
      {".tif", 200, false}, {".gif", 20, false},
  };
  for (const FailCase& c : cases) {
    wictest::TFailingStream stream(c.limit, c.raise);
    EXPECT_FALSE(codec_.SaveToStream(stream, *surface, c.extension, nullptr))
        << c.extension << " after " << c.limit << (c.raise ? " raising" : "");
  }
  // The same picture saves when the stream takes everything.
  wictest::TFailingStream roomy(1 << 24, false);
  EXPECT_TRUE(codec_.SaveToStream(roomy, *surface, ".bmp", nullptr));
}

TEST_F(BitmapCodecWicTest, OnlyBgraSurfacesAreEncoded) {
  TBitmapSurface surface;
  surface.SetSize(4, 4, imaging::TPixelFormat::RGBA);
  runtime::TMemoryStream stream;
  EXPECT_FALSE(codec_.SaveToStream(stream, surface, ".png", nullptr));
  EXPECT_EQ(stream.Size(), 0);
}

// File-system faults prepared by the test script (as root): a read-only directory holding
// existing.bmp and a full 64 KiB file system.
std::string EnvDirectory(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? wictest::HostPathToWindows(value) : std::string();
}

TEST_F(BitmapCodecWicTest, AReadOnlyDirectoryKeepsTheExistingFile) {
  const std::string dir = EnvDirectory("CAMSNAP_READONLY_DIR");
  if (dir.empty())
    GTEST_SKIP() << "CAMSNAP_READONLY_DIR is not set";
  const std::string existing = dir + "\\existing.bmp";
  const std::vector<uint8_t> before = wictest::ReadFileBytes(existing);
  ASSERT_FALSE(before.empty());
  const std::vector<std::string> files = wictest::ListFiles(dir);
  for (const std::string& name : {std::string("existing.bmp"), std::string("new.bmp")}) {
    std::string message;
    try {
      codec_.SaveToFile(dir + "\\" + name, *wictest::MakePattern(8, 8), nullptr);
    } catch (const runtime::EFCreateError& error) {
      message = error.Message();
    }
    EXPECT_EQ(message.rfind("Cannot create file \"" + dir + "\\" + name + "\". ", 0), 0u)
        << message;
    std::cout << "read-only directory: " << message << "\n";
  }
  EXPECT_EQ(wictest::ReadFileBytes(existing), before);
  EXPECT_EQ(wictest::ListFiles(dir), files);
}

TEST_F(BitmapCodecWicTest, AFullDiskKeepsTheExistingFile) {
  const std::string dir = EnvDirectory("CAMSNAP_FULL_DIR");
  if (dir.empty())
    GTEST_SKIP() << "CAMSNAP_FULL_DIR is not set";
  const std::vector<std::string> files = wictest::ListFiles(dir);
  const std::string target = dir + "\\wic-full.bmp";
  ASSERT_TRUE(codec_.SaveToFile(target, *wictest::MakePattern(8, 8), nullptr));
  const std::vector<uint8_t> before = wictest::ReadFileBytes(target);
  // 300 x 300 x 3 bytes do not fit into 64 KiB.
  bool saved = true;
  std::string message;
  try {
    saved = codec_.SaveToFile(target, *wictest::MakeGradient(300, 300), nullptr);
  } catch (const runtime::Exception& error) {
    message = error.Message();
  }
  // The failed write names the file and the system's reason, as a file that cannot be created.
  EXPECT_TRUE(saved);  // raised instead of reporting false
  EXPECT_EQ(message, "Cannot create file \"" + target + "\". " + SystemText(ERROR_DISK_FULL));
  EXPECT_EQ(wictest::ReadFileBytes(target), before);
  std::vector<std::string> expected = files;
  expected.push_back("wic-full.bmp");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(wictest::ListFiles(dir), expected);
  DeleteFileW(runtime::Utf8ToUtf16(target).c_str());
}

// The imaging factory behind a creator that tests can replace.
class ImagingFactoryTest : public wictest::WicTest {
 protected:
  void SetUp() override { TCustomBitmapCodecWIC::ReleaseImagingFactory(); }
  void TearDown() override {
    TCustomBitmapCodecWIC::SetImagingFactoryCreator(nullptr);
    TCustomBitmapCodecWIC::ReleaseImagingFactory();
  }
};

TEST_F(ImagingFactoryTest, AFactoryThatCannotBeMadeRaisesTheNamedError) {
  struct CreatorCase {
    const char* name;
    HRESULT result;
    bool yield_object;  // hands back an object that is no imaging factory
  };
  const CreatorCase cases[] = {
      {"class not registered", REGDB_E_CLASSNOTREG, false},
      {"success without an object", S_OK, false},
      {"an object of another kind", S_OK, true},
  };
  for (const CreatorCase& c : cases) {
    runtime::TMemoryStream other;
    TCustomBitmapCodecWIC::SetImagingFactoryCreator([&c, &other](IUnknown** factory) {
      *factory = nullptr;
      if (c.yield_object) {
        const Microsoft::WRL::ComPtr<IStream> stream = imaging::TStreamAdapter::Create(other);
        stream.CopyTo(factory);
      }
      return c.result;
    });
    runtime::TMemoryStream stream;
    TBitmapCodecWIC codec;
    try {
      codec.SaveToStream(stream, *wictest::MakePattern(4, 4), ".bmp", nullptr);
      ADD_FAILURE() << c.name << ": no error";
    } catch (const imaging::ECannotCreateWICImagingFactory& error) {
      EXPECT_EQ(error.Message(),
                "Cannot create WIC Imaging Factory object for 'TCustomBitmapCodecWIC'.")
          << c.name;
      EXPECT_TRUE(error.InheritsFromName("EGraphicsException")) << c.name;
    }
    EXPECT_FALSE(TCustomBitmapCodecWIC::HasImagingFactory()) << c.name;
    EXPECT_EQ(stream.Size(), 0) << c.name;
  }
}

TEST_F(ImagingFactoryTest, TheFactoryIsMadeOnceAndKeptUntilReleased) {
  int made = 0;
  TCustomBitmapCodecWIC::SetImagingFactoryCreator([&made](IUnknown** factory) {
    ++made;
    return TCustomBitmapCodecWIC::CreateSystemImagingFactory(factory);
  });
  EXPECT_FALSE(TCustomBitmapCodecWIC::HasImagingFactory());
  TBitmapCodecWIC codec;
  for (int i = 0; i < 3; ++i) {
    runtime::TMemoryStream stream;
    EXPECT_TRUE(codec.SaveToStream(stream, *wictest::MakePattern(4, 4), ".png", nullptr));
  }
  EXPECT_EQ(made, 1);
  EXPECT_TRUE(TCustomBitmapCodecWIC::HasImagingFactory());
  TCustomBitmapCodecWIC::ReleaseImagingFactory();
  EXPECT_FALSE(TCustomBitmapCodecWIC::HasImagingFactory());
  TCustomBitmapCodecWIC::ReleaseImagingFactory();  // a second release does nothing
  runtime::TMemoryStream stream;
  EXPECT_TRUE(codec.SaveToStream(stream, *wictest::MakePattern(4, 4), ".png", nullptr));
  EXPECT_EQ(made, 2);
}

// Loading: frame 0 into a premultiplied BGRA surface, limited in size on request.
class BitmapCodecWicLoadTest : public BitmapCodecWicTest {
 protected:
  void SetUp() override {
    surface_ = wictest::MakePattern(40, 24);
    png_ = dir_.File("source.png");
    ASSERT_TRUE(codec_.SaveToFile(png_, *surface_, nullptr));
  }
  TScratchDir dir_;
  std::unique_ptr<TBitmapSurface> surface_;
  std::string png_;
};

TEST_F(BitmapCodecWicLoadTest, LoadsFilesAndStreamsPixelForPixel) {
  TBitmapSurface loaded;
  ASSERT_TRUE(codec_.LoadFromFile(png_, loaded, 0));
  EXPECT_EQ(loaded.PixelFormat(), imaging::TPixelFormat::BGRA);
  EXPECT_EQ(loaded.Width(), 40);
  EXPECT_EQ(loaded.Height(), 24);
  EXPECT_EQ(std::memcmp(loaded.Bits(), surface_->Bits(), surface_->BlockSize()), 0);

  // From a stream's position on: the bytes before it are not part of the picture.
  const std::vector<uint8_t> bytes = wictest::ReadFileBytes(png_);
  runtime::TMemoryStream stream;
  stream.WriteBuffer("junk before", 11);
  stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  stream.SetPosition(11);
  EXPECT_TRUE(TBitmapCodecWIC::IsValid(stream));
  EXPECT_EQ(stream.Position(), 11);
  TBitmapSurface from_stream;
  ASSERT_TRUE(codec_.LoadFromStream(stream, from_stream, 0));
  EXPECT_EQ(from_stream.Width(), 40);
  EXPECT_EQ(std::memcmp(from_stream.Bits(), surface_->Bits(), surface_->BlockSize()), 0);
}

TEST_F(BitmapCodecWicLoadTest, ASizeLimitScalesLargerPicturesToFit) {
  struct LimitCase {
    int32_t limit;
    int32_t width;
    int32_t height;
  };
  const LimitCase cases[] = {{0, 40, 24}, {40, 40, 24}, {100, 40, 24}, {20, 20, 12}, {10, 10, 6}};
  // Files of every kind of pixel format: straight, premultiplied, 24-bit, indexed.
  for (const char* extension : {".png", ".tif", ".bmp", ".gif", ".jpg"}) {
    const std::string file = dir_.File(std::string("limit") + extension);
    ASSERT_TRUE(codec_.SaveToFile(file, *surface_, nullptr)) << extension;
    for (const LimitCase& c : cases) {
      TBitmapSurface loaded;
      ASSERT_TRUE(codec_.LoadFromFile(file, loaded, c.limit)) << extension << " " << c.limit;
      EXPECT_EQ(loaded.Width(), c.width) << extension << " " << c.limit;
      EXPECT_EQ(loaded.Height(), c.height) << extension << " " << c.limit;
      EXPECT_EQ(loaded.PixelFormat(), imaging::TPixelFormat::BGRA);
      EXPECT_EQ(loaded.GetScanline(0)[3], 0xff) << extension << " " << c.limit;  // opaque
    }
  }
  // Scaling a picture of one colour keeps that colour.
  TBitmapSurface plain;
  plain.SetSize(30, 30, imaging::TPixelFormat::BGRA);
  for (int64_t i = 0; i < plain.BlockSize(); i += 4) {
    const uint8_t pixel[] = {0x10, 0x80, 0xf0, 0xff};
    std::memcpy(plain.Bits() + i, pixel, 4);
  }
  ASSERT_TRUE(codec_.SaveToFile(dir_.File("plain.png"), plain, nullptr));
  TBitmapSurface small;
  ASSERT_TRUE(codec_.LoadFromFile(dir_.File("plain.png"), small, 7));
  ASSERT_EQ(small.Width(), 7);
  for (int64_t i = 0; i < small.BlockSize(); i += 4) {
    ASSERT_EQ(std::memcmp(small.Bits() + i, plain.Bits(), 4), 0) << i;
  }

  TBitmapSurface thumbnail;
  ASSERT_TRUE(codec_.LoadThumbnailFromFile(png_, 20, 20, true, thumbnail));
  EXPECT_EQ(thumbnail.Width(), 20);
  EXPECT_EQ(thumbnail.Height(), 12);
  ASSERT_TRUE(codec_.LoadThumbnailFromFile(png_, 80, 100, false, thumbnail));
  EXPECT_EQ(thumbnail.Width(), 80);
  EXPECT_EQ(thumbnail.Height(), 48);
  EXPECT_FALSE(codec_.LoadThumbnailFromFile(png_, 0, 20, false, thumbnail));
}

TEST_F(BitmapCodecWicLoadTest, ImageSizeAndValidityWithoutDecoding) {
  const imaging::TImageSizeF size = TBitmapCodecWIC::GetImageSize(png_);
  EXPECT_EQ(size.Width, 40.0f);
  EXPECT_EQ(size.Height, 24.0f);
  wictest::WriteFileBytes(dir_.File("garbage.png"), "this is no picture at all");
  for (const std::string& name : {dir_.File("garbage.png"), dir_.File("absent.png")}) {
    const imaging::TImageSizeF none = TBitmapCodecWIC::GetImageSize(name);
    EXPECT_EQ(none.Width, 0.0f) << name;
    EXPECT_EQ(none.Height, 0.0f) << name;
  }
  runtime::TMemoryStream empty;
  EXPECT_FALSE(TBitmapCodecWIC::IsValid(empty));
  runtime::TMemoryStream garbage;
  garbage.WriteBuffer("no picture", 10);
  garbage.SetPosition(3);
  EXPECT_FALSE(TBitmapCodecWIC::IsValid(garbage));
  EXPECT_EQ(garbage.Position(), 3);
}

TEST_F(BitmapCodecWicLoadTest, UnreadableDataLeavesTheSurfaceAlone) {
  TBitmapSurface target;
  target.SetSize(3, 2, imaging::TPixelFormat::BGRA);
  target.Bits()[0] = 42;
  runtime::TMemoryStream garbage;
  garbage.WriteBuffer("no picture here", 15);
  garbage.SetPosition(0);
  EXPECT_FALSE(codec_.LoadFromStream(garbage, target, 0));
  // A truncated picture as well.
  const std::vector<uint8_t> bytes = wictest::ReadFileBytes(png_);
  runtime::TMemoryStream truncated;
  truncated.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size() / 2));
  truncated.SetPosition(0);
  EXPECT_FALSE(codec_.LoadFromStream(truncated, target, 0));
  EXPECT_EQ(target.Width(), 3);
  EXPECT_EQ(target.Height(), 2);
  // A file that does not exist is a failed load, as on Linux (not an open error).
  EXPECT_FALSE(codec_.LoadFromFile(dir_.File("absent.png"), target, 0));
  EXPECT_EQ(target.Width(), 3);
  EXPECT_EQ(target.Bits()[0], 42);
}

// A BMP with a 40-byte header of `width` x `height` at `bits` per pixel and `compression`, a
// palette of 256 greys for the indexed depths, and `data` as its pixel data.
std::vector<uint8_t> Bmp(int32_t width, int32_t height, uint16_t bits, uint32_t compression,
                         const std::vector<uint8_t>& data) {
  const uint32_t palette = bits <= 8 ? 4u << bits : 0;
  const uint32_t offset = 14 + 40 + palette;
  std::vector<uint8_t> out(offset);
  auto put = [&](size_t at, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
      out[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  out[0] = 'B';
  out[1] = 'M';
  put(2, offset + static_cast<uint32_t>(data.size()), 4);
  put(10, offset, 4);
  put(14, 40, 4);
  put(18, static_cast<uint32_t>(width), 4);
  put(22, static_cast<uint32_t>(height), 4);
  put(26, 1, 2);
  put(28, bits, 2);
  put(30, compression, 4);
  for (uint32_t i = 0; i < palette / 4; ++i)
    put(54 + i * 4, (i * 0x010101u) & 0xFFFFFF, 4);
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

bool LoadBytes(TBitmapCodecWIC& codec, const std::vector<uint8_t>& bytes, TBitmapSurface& out) {
  runtime::TMemoryStream stream;
  stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  stream.SetPosition(0);
  return codec.LoadFromStream(stream, out, 0);
}

// Headers the decoder would allocate a whole picture for before reading a pixel: an uncompressed
// picture whose rows the data cannot hold is refused before any decoder is made (the imaging
// factory is not even asked for, so nothing can be allocated from the header), and any picture
// above the load cap before a pixel is read; pictures whose data is all there load, compressed
// ones whatever their data's size.
TEST_F(BitmapCodecWicTest, ClaimsBeyondTheDataOrTheCapAreRefused) {
  enum class TResult { Loads, RefusedBeforeDecoding };
  struct ClaimCase {
    const char* name;
    std::vector<uint8_t> bytes;
    TResult result;
  };
  // 64 x 64 at 24 bits: rows of 192 bytes.
  const std::vector<uint8_t> rows(size_t{192} * 64, 0x40);
  const std::vector<uint8_t> short_rows(rows.begin(), rows.end() - 1);
  const std::vector<uint8_t> end_of_bitmap = {0, 1};  // an RLE8 picture of one escape
  using enum TResult;
  const ClaimCase cases[] = {
      {"rows_all_there", Bmp(64, 64, 24, 0, rows), Loads},
      {"top_down_rows_all_there", Bmp(64, -64, 24, 0, rows), Loads},
      {"one_byte_short", Bmp(64, 64, 24, 0, short_rows), RefusedBeforeDecoding},
      {"16000_square_over_a_few_rows", Bmp(16000, 16000, 24, 0, rows), RefusedBeforeDecoding},
      {"16000_square_top_down_over_a_few_rows", Bmp(16000, -16000, 24, 0, rows),
       RefusedBeforeDecoding},
      {"8_bit_30000_square_over_a_few_rows", Bmp(30000, 30000, 8, 0, rows), RefusedBeforeDecoding},
      {"rle8_small", Bmp(16, 16, 8, 1, end_of_bitmap), Loads},
  };
  for (const ClaimCase& c : cases) {
    TCustomBitmapCodecWIC::ReleaseImagingFactory();
    int made = 0;
    TCustomBitmapCodecWIC::SetImagingFactoryCreator([&made](IUnknown** factory) {
      ++made;
      return TCustomBitmapCodecWIC::CreateSystemImagingFactory(factory);
    });
    TBitmapSurface surface;
    const bool loaded = LoadBytes(codec_, c.bytes, surface);
    TCustomBitmapCodecWIC::SetImagingFactoryCreator(nullptr);
    TCustomBitmapCodecWIC::ReleaseImagingFactory();
    EXPECT_EQ(loaded, c.result == Loads) << c.name;
    EXPECT_EQ(made, c.result == Loads ? 1 : 0) << c.name;
    if (!loaded) {
      EXPECT_EQ(surface.Width(), 0) << c.name;
    }
  }
  // A thumbnail of such a file as well.
  TScratchDir claims;
  const std::string short_file = claims.File("short.bmp");
  const std::vector<uint8_t> short_bmp = Bmp(16000, 16000, 24, 0, rows);
  wictest::WriteFileBytes(short_file, std::string(short_bmp.begin(), short_bmp.end()));
  TCustomBitmapCodecWIC::ReleaseImagingFactory();
  int made = 0;
  TCustomBitmapCodecWIC::SetImagingFactoryCreator([&made](IUnknown** factory) {
    ++made;
    return TCustomBitmapCodecWIC::CreateSystemImagingFactory(factory);
  });
  TBitmapSurface thumbnail;
  EXPECT_FALSE(codec_.LoadThumbnailFromFile(short_file, 16, 16, false, thumbnail));
  EXPECT_FALSE(codec_.LoadFromFile(short_file, thumbnail, 0));
  TCustomBitmapCodecWIC::SetImagingFactoryCreator(nullptr);
  TCustomBitmapCodecWIC::ReleaseImagingFactory();
  EXPECT_EQ(made, 0);
  // Above the cap (a compressed picture, which the data check cannot judge): refused by name,
  // from the stream and from a file.
  const std::vector<uint8_t> above_the_cap = Bmp(20000, 20000, 8, 1, end_of_bitmap);
  TBitmapSurface surface;
  std::string message;
  try {
    LoadBytes(codec_, above_the_cap, surface);
  } catch (const imaging::EBitmapTooLarge& error) {
    message = error.Message();
  }
  EXPECT_EQ(message, "Loading bitmap failed: the picture has more than 268435456 pixels.");
  EXPECT_EQ(surface.Width(), 0);
  TScratchDir dir;
  const std::string file = dir.File("huge.bmp");
  wictest::WriteFileBytes(file, std::string(above_the_cap.begin(), above_the_cap.end()));
  EXPECT_THROW(codec_.LoadFromFile(file, surface, 0), imaging::EBitmapTooLarge);
  EXPECT_THROW(codec_.LoadThumbnailFromFile(file, 16, 16, false, surface),
               imaging::EBitmapTooLarge);
}

// The run-length encoded files the Linux reader is tested with, read by the imaging component:
// the same pixels for the same bytes on both targets wherever the format fixes every pixel;
// the other files must merely load or fail without harm.
class WicRleTest : public BitmapCodecWicTest,
                   public ::testing::WithParamInterface<imaging_test::RleCase> {};

TEST_P(WicRleTest, GivesThePixelsOrFails) {
  const imaging_test::RleCase& c = GetParam();
  TBitmapSurface surface;
  const bool loaded = LoadBytes(codec_, imaging_test::RleBmp(c), surface);
  if (!c.fixed_by_the_format()) {
    if (loaded) {
      EXPECT_EQ(surface.Width(), c.width);
      EXPECT_EQ(surface.Height(), c.height < 0 ? -c.height : c.height);
    }
    return;
  }
  ASSERT_TRUE(loaded);
  EXPECT_TRUE(imaging_test::SurfaceIs(surface, c.want));
}

INSTANTIATE_TEST_SUITE_P(Files, WicRleTest, ::testing::ValuesIn(imaging_test::RleCases()),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
