#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "imaging/bitmap/bitmap.h"
#include "imaging/bitmap/bitmap_surface.h"
#include "imaging/bitmap/canvas_manager.h"
#include "imaging/codecs/bitmap_codec.h"
#include "imaging/codecs/bitmap_codec_manager.h"
#include "imaging/codecs/bitmap_files.h"
#include "imaging/imaging_errors.h"
#include "imaging/support/counting_canvas_class.h"
#include "runtime/exception.h"
#include "runtime/stream.h"

namespace imaging {
namespace {

// What the fake codec saw and what it answers; reset by the fixture.
struct FakeCodecState {
  bool result = true;
  int saves = 0;
  int loads = 0;
  std::string file_name;
  std::string extension;
  const TBitmapCodecSaveParams* save_params = nullptr;
  std::int32_t max_size_limit = -1;
  // The surface handed to a save, copied.
  std::int32_t width = -1;
  std::int32_t height = -1;
  TPixelFormat format = TPixelFormat::None;
  std::vector<std::uint8_t> bits;
  // The bytes a stream load found from the stream's position on.
  std::vector<std::uint8_t> stream_bytes;
  // Where the surface handed to a save kept its pixels.
  const std::uint8_t* saved_bits = nullptr;
  // Where a successful load put the picture's pixels.
  const std::uint8_t* loaded_bits = nullptr;
  // Loads run out of memory: 1 with std::bad_alloc, 2 with runtime::EOutOfMemory.
  int out_of_memory = 0;
};
FakeCodecState g_fake;

// Loads give a 3 x 2 picture of colour 0xFF102030 (when told to succeed).
void FillLoaded(TBitmapSurface& surface) {
  if (g_fake.out_of_memory == 1)
    throw std::bad_alloc();
  if (g_fake.out_of_memory == 2)
    throw runtime::EOutOfMemory("Out of memory");
  surface.SetSize(3, 2, TPixelFormat::BGRA);
  g_fake.loaded_bits = surface.Bits();
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 3; ++x) {
      const std::uint32_t c = 0xFF102030u;
      std::memcpy(surface.GetScanline(y) + x * 4, &c, 4);
    }
  }
}

void Record(const TBitmapSurface& surface) {
  ++g_fake.saves;
  g_fake.saved_bits = surface.Bits();
  g_fake.width = surface.Width();
  g_fake.height = surface.Height();
  g_fake.format = surface.PixelFormat();
  g_fake.bits.assign(surface.Bits(), surface.Bits() + surface.BlockSize());
}

class TFakeCodec : public TCustomBitmapCodec {
 public:
  static std::string_view StaticClassName() { return "TFakeCodec"; }
  static TImageSizeF GetImageSize(const std::string&) { return {}; }
  static bool IsValid(runtime::TStream&) { return true; }

  bool LoadFromFile(const std::string& file_name, TBitmapSurface& bitmap,
                    int32_t max_size_limit) override {
    ++g_fake.loads;
    g_fake.file_name = file_name;
    g_fake.max_size_limit = max_size_limit;
    if (g_fake.result)
      FillLoaded(bitmap);
    return g_fake.result;
  }
  bool LoadThumbnailFromFile(const std::string&, float, float, bool, TBitmapSurface&) override {
    return false;
  }
  bool LoadFromStream(runtime::TStream& stream, TBitmapSurface& bitmap,
                      int32_t max_size_limit) override {
    ++g_fake.loads;
    g_fake.max_size_limit = max_size_limit;
    g_fake.stream_bytes.clear();
    std::uint8_t b;
    while (stream.Read(&b, 1) == 1)
      g_fake.stream_bytes.push_back(b);
    if (g_fake.result)
      FillLoaded(bitmap);
    return g_fake.result;
  }
  bool SaveToFile(const std::string& file_name, const TBitmapSurface& bitmap,
                  const TBitmapCodecSaveParams* save_params) override {
    g_fake.file_name = file_name;
    g_fake.save_params = save_params;
    Record(bitmap);
    return g_fake.result;
  }
  bool SaveToStream(runtime::TStream&, const TBitmapSurface& bitmap, const std::string& extension,
                    const TBitmapCodecSaveParams* save_params) override {
    g_fake.extension = extension;
    g_fake.save_params = save_params;
    Record(bitmap);
    return g_fake.result;
  }
};

class BitmapFilesTest : public testing::Test {
 protected:
  void SetUp() override {
    g_fake = FakeCodecState();
    canvas_ = imaging_test::InstallCountingCanvas(kMaxSize);
    TBitmapCodecManager::UnInitialize();
    TBitmapCodecManager::RegisterBitmapCodecClass(".fake", "Fake", true,
                                                  BitmapCodecClass<TFakeCodec>());
    TBitmapCodecManager::RegisterBitmapCodecClass(".png", "Fake PNG", true,
                                                  BitmapCodecClass<TFakeCodec>());
  }
  void TearDown() override {
    TBitmapCodecManager::UnInitialize();
    TCanvasManager::UnInitialize();
  }

  static constexpr std::int32_t kMaxSize = 64;
  imaging_test::TCountingCanvasClass* canvas_ = nullptr;  // not owning
};

TEST_F(BitmapFilesTest, SaveHandsTheCodecACopyOfThePixels) {
  TBitmap bitmap(4, 3);
  bitmap.Clear(0xFF0000FFu);
  TBitmapData data;
  ASSERT_TRUE(bitmap.Map(TMapAccess::ReadWrite, data));
  data.SetPixel(3, 2, 0xFF00FF00u);
  bitmap.Unmap(data);
  const TBitmapCodecSaveParams params{75};
  SaveToFile(bitmap, "picture.fake", &params);
  EXPECT_EQ(g_fake.saves, 1);
  EXPECT_EQ(g_fake.file_name, "picture.fake");
  EXPECT_EQ(g_fake.save_params, &params);
  EXPECT_EQ(g_fake.width, 4);
  EXPECT_EQ(g_fake.height, 3);
  EXPECT_EQ(g_fake.format, TPixelFormat::BGRA);
  ASSERT_EQ(g_fake.bits.size(), 48u);
  const std::vector<std::uint8_t> blue = {0xFF, 0x00, 0x00, 0xFF};
  const std::vector<std::uint8_t> green = {0x00, 0xFF, 0x00, 0xFF};
  EXPECT_EQ(std::vector<std::uint8_t>(g_fake.bits.begin(), g_fake.bits.begin() + 4), blue);
  EXPECT_EQ(std::vector<std::uint8_t>(g_fake.bits.end() - 4, g_fake.bits.end()), green);
}

TEST_F(BitmapFilesTest, EmptyBitmapSavesAnEmptySurface) {
  TBitmap bitmap;
  SaveToFile(bitmap, "empty.fake");
  EXPECT_EQ(g_fake.saves, 1);
  EXPECT_EQ(g_fake.width, 0);
  EXPECT_EQ(g_fake.height, 0);
  EXPECT_EQ(g_fake.save_params, nullptr);
}

TEST_F(BitmapFilesTest, SaveFailuresRaiseSavingFailed) {
  struct Case {
    const char* file_name;
    bool codec_result;
    int expected_saves;
  };
  const std::vector<Case> cases = {
      {"refused.fake", false, 1}, {"unknown.xyz", true, 0}, {"no_extension", true, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file_name);
    g_fake = FakeCodecState();
    g_fake.result = c.codec_result;
    TBitmap bitmap(2, 2);
    try {
      SaveToFile(bitmap, c.file_name);
      ADD_FAILURE() << "no exception";
    } catch (const EBitmapSavingFailed& e) {
      EXPECT_EQ(e.Message(), "Saving bitmap failed.");
    }
    EXPECT_EQ(g_fake.saves, c.expected_saves);
  }
}

TEST_F(BitmapFilesTest, SaveToStreamWritesPng) {
  TBitmap bitmap(2, 2);
  runtime::TMemoryStream stream;
  SaveToStream(bitmap, stream);
  EXPECT_EQ(g_fake.extension, ".png");
  EXPECT_EQ(g_fake.save_params, nullptr);
  g_fake.result = false;
  EXPECT_THROW(SaveToStream(bitmap, stream), EBitmapSavingFailed);
}

TEST_F(BitmapFilesTest, LoadFromFileTakesTheDecodedPicture) {
  TBitmap bitmap;
  int changes = 0;
  bitmap.SetOnChange([&](runtime::TObject*) { ++changes; });
  LoadFromFile(bitmap, "in.fake");
  EXPECT_EQ(g_fake.file_name, "in.fake");
  EXPECT_EQ(g_fake.max_size_limit, kMaxSize);
  EXPECT_EQ(bitmap.Width(), 3);
  EXPECT_EQ(bitmap.Height(), 2);
  EXPECT_GE(changes, 1);
  TBitmapData data;
  ASSERT_TRUE(bitmap.Map(TMapAccess::Read, data));
  EXPECT_EQ(data.GetPixel(2, 1), 0xFF102030u);
  bitmap.Unmap(data);
}

TEST_F(BitmapFilesTest, FailedLoadNamesTheFileAndKeepsTheBitmap) {
  TBitmap bitmap(5, 5);
  bitmap.Clear(0xFFFFFFFFu);
  const std::vector<std::string> names = {"bad.fake", "unknown.xyz"};
  g_fake.result = false;
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    try {
      LoadFromFile(bitmap, name);
      ADD_FAILURE() << "no exception";
    } catch (const EBitmapLoadingFailed& e) {
      EXPECT_EQ(e.Message(), "Loading bitmap failed (" + name + ").");
    }
    EXPECT_EQ(bitmap.Width(), 5);
    TBitmapData data;
    ASSERT_TRUE(bitmap.Map(TMapAccess::Read, data));
    EXPECT_EQ(data.GetPixel(4, 4), 0xFFFFFFFFu);
    bitmap.Unmap(data);
  }
}

TEST_F(BitmapFilesTest, LoadFromStreamReadsFromThePositionOn) {
  runtime::TMemoryStream stream;
  const std::uint8_t bytes[6] = {1, 2, 3, 4, 5, 6};
  stream.WriteBuffer(bytes, 6);
  struct Case {
    std::int64_t position;
    std::vector<std::uint8_t> seen;
  };
  const std::vector<Case> cases = {{0, {1, 2, 3, 4, 5, 6}}, {4, {5, 6}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position);
    stream.SetPosition(c.position);
    TBitmap bitmap;
    LoadFromStream(bitmap, stream);
    EXPECT_EQ(g_fake.stream_bytes, c.seen);
    EXPECT_EQ(g_fake.max_size_limit, kMaxSize);
    EXPECT_EQ(bitmap.Width(), 3);
  }
  g_fake.result = false;
  stream.SetPosition(0);
  TBitmap bitmap;
  try {
    LoadFromStream(bitmap, stream);
    ADD_FAILURE() << "no exception";
  } catch (const EBitmapLoadingFailed& e) {
    EXPECT_EQ(e.Message(), "Loading bitmap failed.");
  }
}

TEST_F(BitmapFilesTest, EmptyStreamClearsTheBitmap) {
  runtime::TMemoryStream stream;
  TBitmap bitmap(2, 2);
  bitmap.Clear(0xFFFFFFFFu);
  LoadFromStream(bitmap, stream);
  EXPECT_EQ(g_fake.loads, 0);
  EXPECT_EQ(bitmap.Width(), 2);
  TBitmapData data;
  ASSERT_TRUE(bitmap.Map(TMapAccess::Read, data));
  EXPECT_EQ(data.GetPixel(1, 1), 0u);
  bitmap.Unmap(data);
}

// A count of 0 would mean "the whole stream" to a copy, and a negative one none at all: at or
// past the end nothing is read, and the load fails, keeping the picture the bitmap had.
TEST_F(BitmapFilesTest, LoadFromStreamAtOrPastTheEndReadsNothingAndFails) {
  runtime::TMemoryStream stream;
  const std::uint8_t bytes[6] = {1, 2, 3, 4, 5, 6};
  stream.WriteBuffer(bytes, 6);
  for (const std::int64_t position : {std::int64_t{6}, std::int64_t{9}}) {
    SCOPED_TRACE(position);
    TBitmap bitmap(5, 4);
    bitmap.Clear(0xFF0000FFu);
    ASSERT_EQ(stream.Seek(position, runtime::TSeekOrigin::Beginning), position);
    try {
      LoadFromStream(bitmap, stream);
      ADD_FAILURE() << "no exception";
    } catch (const EBitmapLoadingFailed& e) {
      EXPECT_EQ(e.Message(), "Loading bitmap failed.");
    }
    EXPECT_EQ(g_fake.loads, 0);
    EXPECT_EQ(bitmap.Width(), 5);
    TBitmapData data;
    ASSERT_TRUE(bitmap.Map(TMapAccess::Read, data));
    EXPECT_EQ(data.GetPixel(4, 3), 0xFF0000FFu);
    bitmap.Unmap(data);
  }
}

TEST_F(BitmapFilesTest, RunningOutOfMemoryIsAFailedLoad) {
  runtime::TMemoryStream stream;
  const std::uint8_t bytes[3] = {1, 2, 3};
  stream.WriteBuffer(bytes, 3);
  for (const int kind : {1, 2}) {
    SCOPED_TRACE(kind);
    g_fake.out_of_memory = kind;
    TBitmap bitmap(2, 2);
    try {
      LoadFromFile(bitmap, "big.fake");
      ADD_FAILURE() << "no exception";
    } catch (const EBitmapLoadingFailed& e) {
      EXPECT_EQ(e.Message(), "Loading bitmap failed (big.fake).");
    }
    stream.SetPosition(0);
    try {
      LoadFromStream(bitmap, stream);
      ADD_FAILURE() << "no exception";
    } catch (const EBitmapLoadingFailed& e) {
      EXPECT_EQ(e.Message(), "Loading bitmap failed.");
    }
    EXPECT_EQ(bitmap.Width(), 2);
  }
}

// The decoded picture becomes the bitmap's store as it is: its pixels are not copied again.
TEST_F(BitmapFilesTest, LoadedPictureIsTakenOverWithoutACopy) {
  TBitmap bitmap;
  LoadFromFile(bitmap, "in.fake");
  ASSERT_NE(g_fake.loaded_bits, nullptr);
  TBitmapData data;
  ASSERT_TRUE(bitmap.Map(TMapAccess::Read, data));
  EXPECT_EQ(data.Data, g_fake.loaded_bits);
  EXPECT_EQ(data.GetPixel(2, 1), 0xFF102030u);
  bitmap.Unmap(data);
}

// A save hands the encoder the bitmap's own mapped rows, not a copy of them, and unmaps after.
TEST_F(BitmapFilesTest, SaveHandsTheEncoderTheMappedRows) {
  TBitmap bitmap(4, 3);
  bitmap.Clear(0xFF0000FFu);
  TBitmapData data;
  ASSERT_TRUE(bitmap.Map(TMapAccess::Read, data));
  const std::uint8_t* rows = data.Data;
  bitmap.Unmap(data);
  SaveToFile(bitmap, "picture.fake");
  EXPECT_EQ(g_fake.saved_bits, rows);
  EXPECT_FALSE(bitmap.Mapped());
  runtime::TMemoryStream stream;
  SaveToStream(bitmap, stream);
  EXPECT_EQ(g_fake.saved_bits, rows);
  EXPECT_FALSE(bitmap.Mapped());
  // While the caller holds a mapping of its own, the save takes a copy instead.
  ASSERT_TRUE(bitmap.Map(TMapAccess::Read, data));
  SaveToFile(bitmap, "picture.fake");
  EXPECT_NE(g_fake.saved_bits, rows);
  EXPECT_EQ(g_fake.bits.size(), 48u);
  EXPECT_TRUE(bitmap.Mapped());
  bitmap.Unmap(data);
}

}  // namespace
}  // namespace imaging
