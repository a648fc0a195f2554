// The snapshot path on Windows end to end: a TBitmap saved through the codec registry, with the
// WIC codec registered for the nine extensions as at start-up.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "imaging/bitmap/bitmap.h"
#include "imaging/bitmap/bitmap_surface.h"
#include "imaging/bitmap/canvas_manager.h"
#include "imaging/codecs/bitmap_codec_manager.h"
#include "imaging/codecs/bitmap_files.h"
#include "imaging/codecs/register_codecs.h"
#include "imaging/codecs/windows/bitmap_codec_wic.h"
#include "imaging/codecs/windows/support/wic_test_support.h"
#include "imaging/imaging_errors.h"
#include "runtime/exception.h"
#include "runtime/stream.h"

namespace {

using imaging::TBitmap;
using wictest::TScratchDir;

class RegisteredCodecsTest : public wictest::WicTest {
 protected:
  void SetUp() override { imaging::RegisterBitmapCodecs(); }
  void TearDown() override {
    imaging::UnregisterBitmapCodecs();
    imaging::TCustomBitmapCodecWIC::ReleaseImagingFactory();
    imaging::TCanvasManager::UnInitialize();
  }

  // The message of the EBitmapSavingFailed that saving `file` raises ("" when none).
  static std::string SavingFailure(TBitmap& bitmap, const std::string& file) {
    try {
      SaveToFile(bitmap, file);
    } catch (const imaging::EBitmapSavingFailed& error) {
      return error.Message();
    }
    return "";
  }
};

TEST_F(RegisteredCodecsTest, EveryExtensionIsServedByTheWicCodec) {
  const std::vector<imaging::TBitmapCodecManager::TBitmapCodecClassDescriptor> entries =
      imaging::TBitmapCodecManager::Descriptors();
  ASSERT_EQ(entries.size(), 9u);
  for (const auto& entry : entries) {
    EXPECT_EQ(entry.BitmapCodecClass->ClassName(), "TBitmapCodecWIC") << entry.Extension;
    EXPECT_TRUE(entry.CanSave) << entry.Extension;
  }
}

TEST_F(RegisteredCodecsTest, ASnapshotSavesAsBmpWhateverTheCaseOfItsExtension) {
  TScratchDir dir;
  TBitmap bitmap(5, 3);
  bitmap.Clear(0xFF336699u);
  for (const char* name : {"snap.bmp", "SNAP2.BMP", "snap3.bMp"}) {
    SaveToFile(bitmap, dir.File(name));
    const wictest::TDecodedFile decoded = wictest::DecodeWithWic(dir.File(name));
    ASSERT_TRUE(decoded.ok) << name;
    EXPECT_EQ(wictest::ContainerName(decoded.container), "BMP") << name;
    ASSERT_EQ(decoded.width, 5u);
    ASSERT_EQ(decoded.height, 3u);
    for (size_t i = 0; i < decoded.pixels.size(); i += 4) {
      EXPECT_EQ(decoded.pixels[i + 0], 0x99) << name << " byte " << i;
      EXPECT_EQ(decoded.pixels[i + 1], 0x66) << name << " byte " << i;
      EXPECT_EQ(decoded.pixels[i + 2], 0x33) << name << " byte " << i;
      EXPECT_EQ(decoded.pixels[i + 3], 0xff) << name << " byte " << i;
    }
  }
  EXPECT_EQ(dir.Files().size(), 3u);
}

TEST_F(RegisteredCodecsTest, SavesThatCannotSucceedCreateNoFile) {
  TScratchDir dir;
  TBitmap bitmap(4, 4);
  bitmap.Clear(0xFF00FF00u);
  TBitmap empty;
  struct FailCase {
    const char* what;
    TBitmap* bitmap;
    const char* name;
  };
  const FailCase cases[] = {
      {"no WMP encoder", &bitmap, "picture.wmp"},
      {"an unregistered extension", &bitmap, "picture.xyz"},
      {"no extension", &bitmap, "picture"},
      {"an empty bitmap", &empty, "empty.bmp"},
      {"an empty bitmap as PNG", &empty, "empty.png"},
  };
  for (const FailCase& c : cases) {
    EXPECT_EQ(SavingFailure(*c.bitmap, dir.File(c.name)), "Saving bitmap failed.") << c.what;
  }
  EXPECT_TRUE(dir.Files().empty());
}

TEST_F(RegisteredCodecsTest, AMissingDirectoryIsReportedBeforeAnyEncoding) {
  TScratchDir dir;
  TBitmap bitmap(4, 4);
  const std::string file = dir.File("no such dir\\snap.bmp");
  try {
    SaveToFile(bitmap, file);
    ADD_FAILURE() << "no error";
  } catch (const runtime::EFCreateError& error) {
    EXPECT_EQ(std::string(error.Message()).rfind("Cannot create file \"" + file + "\". ", 0), 0u)
        << error.Message();
  }
  EXPECT_TRUE(dir.Files().empty());
}

TEST_F(RegisteredCodecsTest, BitmapsTravelThroughStreamsAndFiles) {
  TScratchDir dir;
  TBitmap bitmap(6, 4);
  bitmap.Clear(0xFF204080u);
  // SaveToStream writes PNG at the stream's position.
  runtime::TMemoryStream stream;
  stream.WriteBuffer("keep", 4);
  SaveToStream(bitmap, stream);
  EXPECT_EQ(std::memcmp(stream.Memory(), "keep", 4), 0);
  EXPECT_EQ(std::memcmp(stream.Memory() + 4, "\x89PNG", 4), 0);
  stream.SetPosition(4);
  TBitmap from_stream;
  LoadFromStream(from_stream, stream);
  EXPECT_TRUE(from_stream.EqualsBitmap(bitmap));

  SaveToFile(bitmap, dir.File("round.png"));
  TBitmap from_file;
  LoadFromFile(from_file, dir.File("round.png"));
  EXPECT_TRUE(from_file.EqualsBitmap(bitmap));
}

// A memory stream that counts the bytes read from it.
class TCountingStream final : public runtime::TMemoryStream {
 public:
  int64_t Read(void* buffer, int64_t count) override {
    const int64_t got = runtime::TMemoryStream::Read(buffer, count);
    read_ += got;
    return got;
  }
  int64_t BytesRead() const { return read_; }

 private:
  int64_t read_ = 0;
};

// Choosing the codec reads the signature, not the picture: asking the nine entries costs a few
// bytes each, and the load reads the stream once more; every kind of file the codec writes is
// still told apart from data that is no picture.
TEST_F(RegisteredCodecsTest, ChoosingTheCodecReadsOnlyTheSignature) {
  TScratchDir dir;
  TBitmap bitmap(6, 4);
  bitmap.Clear(0xFF204080u);
  for (const char* extension : {".bmp", ".png", ".jpg", ".gif", ".tif"}) {
    SCOPED_TRACE(extension);
    const std::string file = dir.File(std::string("picture") + extension);
    SaveToFile(bitmap, file);
    std::vector<uint8_t> bytes = wictest::ReadFileBytes(file);
    bytes.resize(bytes.size() + (size_t{4} << 20), 0);  // trailing bytes the decoders ignore
    TCountingStream stream;
    stream.WriteBuffer("junk", 4);
    stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    stream.SetPosition(4);
    EXPECT_TRUE(imaging::TBitmapCodecWIC::IsValid(stream));
    EXPECT_EQ(stream.Position(), 4);
    EXPECT_LE(stream.BytesRead(), 256);

    TCountingStream registry_stream;
    registry_stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    registry_stream.SetPosition(0);
    imaging::TBitmapSurface surface;
    ASSERT_TRUE(imaging::TBitmapCodecManager::LoadFromStream(registry_stream, surface, 0));
    EXPECT_EQ(surface.Width(), 6);
    EXPECT_LE(registry_stream.BytesRead(), static_cast<int64_t>(bytes.size()) + 9 * 256);
  }
  runtime::TMemoryStream garbage;
  garbage.WriteBuffer("no picture here at all", 22);
  garbage.SetPosition(0);
  EXPECT_FALSE(imaging::TBitmapCodecWIC::IsValid(garbage));
}

}  // namespace
