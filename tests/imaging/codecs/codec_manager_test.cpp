// The codec registry: lookup by extension, the file-type texts, saving and loading through the
// registered codecs. Fake codec classes record what the registry asks of them; the real codecs
// of the target are checked through RegisterBitmapCodecs.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "imaging/bitmap/bitmap.h"
#include "imaging/codecs/bitmap_codec_manager.h"
#include "imaging/codecs/bitmap_files.h"
#include "imaging/codecs/register_codecs.h"
#include "imaging/imaging_errors.h"
#include "imaging/support/com_scope.h"
#include "imaging/support/registered_codecs_fixture.h"
#include "runtime/file_name.h"
#include "runtime/file_system.h"
#include "support/scratch_dir.h"

namespace imaging {
namespace {

namespace fs = std::filesystem;

std::vector<std::string>& Log() {
  static std::vector<std::string> log;
  return log;
}

// A codec class named by `Tag` whose save results and stream validity are set by the test.
template <char Tag>
class TFakeCodec : public TCustomBitmapCodec {
 public:
  static inline bool save_result = true;
  static inline bool valid = false;
  static std::string_view StaticClassName() {
    static const std::string name = std::string("TFakeCodec") + Tag;
    return name;
  }
  static TImageSizeF GetImageSize(const std::string& file_name) {
    Log().push_back(std::string(1, Tag) + ".GetImageSize(" + file_name + ")");
    return {12.0f, 34.0f};
  }
  static bool IsValid(runtime::TStream&) {
    Log().push_back(std::string(1, Tag) + ".IsValid");
    return valid;
  }
  bool LoadFromFile(const std::string& file_name, TBitmapSurface&, int32_t limit) override {
    Log().push_back(std::string(1, Tag) + ".LoadFromFile(" + file_name + "," +
                    std::to_string(limit) + ")");
    return true;
  }
  bool LoadThumbnailFromFile(const std::string&, float, float, bool, TBitmapSurface&) override {
    return false;
  }
  bool LoadFromStream(runtime::TStream&, TBitmapSurface&, int32_t limit) override {
    Log().push_back(std::string(1, Tag) + ".LoadFromStream(" + std::to_string(limit) + ")");
    return true;
  }
  bool SaveToFile(const std::string& file_name, const TBitmapSurface&,
                  const TBitmapCodecSaveParams* params) override {
    Log().push_back(std::string(1, Tag) + ".SaveToFile(" + file_name + "," +
                    (params ? std::to_string(params->Quality) : "none") + ")");
    return save_result;
  }
  bool SaveToStream(runtime::TStream&, const TBitmapSurface&, const std::string& extension,
                    const TBitmapCodecSaveParams*) override {
    Log().push_back(std::string(1, Tag) + ".SaveToStream(" + extension + ")");
    return save_result;
  }
};

using CodecA = TFakeCodec<'A'>;
using CodecB = TFakeCodec<'B'>;

// Every test starts and ends with an empty registry.
class CodecManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TBitmapCodecManager::UnInitialize();
    Log().clear();
    CodecA::save_result = CodecB::save_result = true;
    CodecA::valid = CodecB::valid = false;
  }
  void TearDown() override { TBitmapCodecManager::UnInitialize(); }
};

TEST_F(CodecManagerTest, EmptyRegistryFindsNothing) {
  EXPECT_EQ(TBitmapCodecManager::GetFileTypes(), "");
  EXPECT_EQ(TBitmapCodecManager::GetFilterString(), "");
  EXPECT_FALSE(TBitmapCodecManager::CodecExists("a.bmp"));
  EXPECT_EQ(TBitmapCodecManager::FindBitmapCodecDescriptor(".bmp"), nullptr);
  TBitmapSurface surface;
  EXPECT_FALSE(TBitmapCodecManager::SaveToFile("a.bmp", surface));
  runtime::TMemoryStream stream;
  EXPECT_FALSE(TBitmapCodecManager::LoadFromStream(stream, surface, 0));
  const TImageSizeF size = TBitmapCodecManager::GetImageSize("a.bmp");
  EXPECT_EQ(size.Width, 0.0f);
  EXPECT_EQ(size.Height, 0.0f);
}

TEST_F(CodecManagerTest, FindTakesLastMatchIgnoringAsciiCase) {
  TBitmapCodecManager::RegisterBitmapCodecClass(".png", "First", true, BitmapCodecClass<CodecA>());
  TBitmapCodecManager::RegisterBitmapCodecClass(".bmp", "Bitmaps", true,
                                                BitmapCodecClass<CodecA>());
  TBitmapCodecManager::RegisterBitmapCodecClass(".PNG", "Second", false,
                                                BitmapCodecClass<CodecB>());
  struct Case {
    const char* extension;
    const char* description;  // null: not found
  };
  for (const Case& c :
       {Case{".png", "Second"}, Case{".Png", "Second"}, Case{".bmp", "Bitmaps"},
        Case{".BMP", "Bitmaps"}, Case{"png", nullptr}, Case{".gif", nullptr}, Case{"", nullptr}}) {
    const auto* found = TBitmapCodecManager::FindBitmapCodecDescriptor(c.extension);
    if (c.description == nullptr) {
      EXPECT_EQ(found, nullptr) << c.extension;
    } else {
      ASSERT_NE(found, nullptr) << c.extension;
      EXPECT_EQ(found->Description, c.description) << c.extension;
    }
  }
  EXPECT_EQ(TBitmapCodecManager::FindBitmapCodecDescriptor(".png")->BitmapCodecClass,
            &BitmapCodecClass<CodecB>());
}

TEST_F(CodecManagerTest, UnregisterRemovesEveryEntryIgnoringCase) {
  TBitmapCodecManager::RegisterBitmapCodecClass(".png", "P1", true, BitmapCodecClass<CodecA>());
  TBitmapCodecManager::RegisterBitmapCodecClass(".bmp", "B", true, BitmapCodecClass<CodecA>());
  TBitmapCodecManager::RegisterBitmapCodecClass(".PNG", "P2", true, BitmapCodecClass<CodecB>());
  TBitmapCodecManager::RegisterBitmapCodecClass(".png", "P3", true, BitmapCodecClass<CodecB>());
  TBitmapCodecManager::UnregisterBitmapCodecClass(".Png");
  const auto entries = TBitmapCodecManager::Descriptors();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].Extension, ".bmp");
  EXPECT_EQ(TBitmapCodecManager::GetFileTypes(), "*.bmp");
}

TEST_F(CodecManagerTest, SaveToFileAsksEveryMatchingSavingEntryAndKeepsLastResult) {
  TBitmapCodecManager::RegisterBitmapCodecClass(".x", "X", true, BitmapCodecClass<CodecA>());
  TBitmapCodecManager::RegisterBitmapCodecClass(".X", "X", false, BitmapCodecClass<CodecA>());
  TBitmapCodecManager::RegisterBitmapCodecClass(".x", "X", true, BitmapCodecClass<CodecB>());
  TBitmapSurface surface;
  const TBitmapCodecSaveParams params{40};

  CodecA::save_result = true;
  CodecB::save_result = false;
  EXPECT_FALSE(TBitmapCodecManager::SaveToFile("pic.X", surface, &params));
  EXPECT_EQ(Log(), (std::vector<std::string>{"A.SaveToFile(pic.X,40)", "B.SaveToFile(pic.X,40)"}));

  Log().clear();
  CodecA::save_result = false;
  CodecB::save_result = true;
  EXPECT_TRUE(TBitmapCodecManager::SaveToFile("pic.x", surface));
  EXPECT_EQ(Log(),
            (std::vector<std::string>{"A.SaveToFile(pic.x,none)", "B.SaveToFile(pic.x,none)"}));
}

// Counts every call that reaches the file system.
class TCountingFileSystem : public runtime::IFileSystem {
 public:
  int calls = 0;
  std::unique_ptr<runtime::IFile> Open(const std::string&, runtime::TFileMode,
                                       std::string& error) override {
    ++calls;
    error = "refused";
    return nullptr;
  }
  bool Rename(const std::string&, const std::string&, std::string&) override {
    ++calls;
    return false;
  }
  bool Remove(const std::string&) override {
    ++calls;
    return false;
  }
  bool FileExists(const std::string&) override {
    ++calls;
    return false;
  }
  std::string ExpandFileName(const std::string& name) override {
    ++calls;
    return name;
  }
};

TEST_F(CodecManagerTest, UnknownOrMissingExtensionSavesNothingAndTouchesNoFile) {
  RegisterBitmapCodecs();
  TCountingFileSystem counting;
  runtime::IFileSystem* previous = runtime::SetFileSystem(&counting);
  TBitmapSurface surface;
  surface.SetSize(2, 2);
  for (const char* name : {"picture.xyz", "picture", "picture.", "dir.bmp/picture", "a.bmp.txt"}) {
    EXPECT_FALSE(TBitmapCodecManager::SaveToFile(name, surface)) << name;
  }
  runtime::SetFileSystem(previous);
  EXPECT_EQ(counting.calls, 0);
}

TEST_F(CodecManagerTest, SaveToStreamMatchesWithOrWithoutDotAndPassesEntryExtension) {
  TBitmapCodecManager::RegisterBitmapCodecClass(".PNG", "P", true, BitmapCodecClass<CodecA>());
  TBitmapCodecManager::RegisterBitmapCodecClass(".bmp", "B", true, BitmapCodecClass<CodecB>());
  runtime::TMemoryStream stream;
  TBitmapSurface surface;
  EXPECT_TRUE(TBitmapCodecManager::SaveToStream(stream, surface, ".png"));
  EXPECT_TRUE(TBitmapCodecManager::SaveToStream(stream, surface, "png"));
  EXPECT_FALSE(TBitmapCodecManager::SaveToStream(stream, surface, "gif"));
  EXPECT_EQ(Log(), (std::vector<std::string>{"A.SaveToStream(.PNG)", "A.SaveToStream(.PNG)"}));
}

TEST_F(CodecManagerTest, LoadFromStreamTakesFirstCodecThatAcceptsTheStream) {
  TBitmapCodecManager::RegisterBitmapCodecClass(".a", "A", true, BitmapCodecClass<CodecA>());
  TBitmapCodecManager::RegisterBitmapCodecClass(".b", "B", true, BitmapCodecClass<CodecB>());
  TBitmapCodecManager::RegisterBitmapCodecClass(".c", "A again", true, BitmapCodecClass<CodecA>());
  runtime::TMemoryStream stream;
  TBitmapSurface surface;
  CodecB::valid = true;
  EXPECT_TRUE(TBitmapCodecManager::LoadFromStream(stream, surface, 77));
  EXPECT_EQ(Log(), (std::vector<std::string>{"A.IsValid", "B.IsValid", "B.LoadFromStream(77)"}));
}

TEST_F(CodecManagerTest, FileOperationsUseCodecOfExtension) {
  TBitmapCodecManager::RegisterBitmapCodecClass(".a", "A", true, BitmapCodecClass<CodecA>());
  TBitmapCodecManager::RegisterBitmapCodecClass(".b", "B", false, BitmapCodecClass<CodecB>());
  TBitmapSurface surface;
  EXPECT_TRUE(TBitmapCodecManager::CodecExists("x.B"));
  EXPECT_FALSE(TBitmapCodecManager::CodecExists("x.c"));
  EXPECT_TRUE(TBitmapCodecManager::LoadFromFile("x.B", surface, 5));
  EXPECT_FALSE(TBitmapCodecManager::LoadFromFile("x.c", surface, 5));
  const TImageSizeF size = TBitmapCodecManager::GetImageSize("y.a");
  EXPECT_EQ(size.Width, 12.0f);
  EXPECT_EQ(size.Height, 34.0f);
  EXPECT_EQ(Log(), (std::vector<std::string>{"B.LoadFromFile(x.B,5)", "A.GetImageSize(y.a)"}));
}

TEST_F(CodecManagerTest, RegisteredFileTypesAndFilterString) {
  RegisterBitmapCodecs();
  const std::string types = "*.bmp;*.jpg;*.jpeg;*.png;*.gif;*.tif;*.tiff;*.ico;*.wmp";
  EXPECT_EQ(TBitmapCodecManager::GetFileTypes(), types);
  EXPECT_EQ(TBitmapCodecManager::GetFilterString(),
            "All Files (" + types + ")|" + types +
                "|Bitmaps (*.bmp)|*.bmp|JPEG Images (*.jpg)|*.jpg|JPEG Images (*.jpeg)|*.jpeg"
                "|PNG Images (*.png)|*.png|GIF Images (*.gif)|*.gif|TIFF Images (*.tif)|*.tif"
                "|TIFF Images (*.tiff)|*.tiff|Icons (*.ico)|*.ico|WMP Images (*.wmp)|*.wmp");
  for (const auto& entry : TBitmapCodecManager::Descriptors()) {
    EXPECT_TRUE(entry.CanSave) << entry.Extension;
  }
  UnregisterBitmapCodecs();
  EXPECT_EQ(TBitmapCodecManager::GetFileTypes(), "");
}

// --- The target's real codecs, through TBitmap and the registry, in a temporary directory.

class RealCodecsTest : public testing_support::TRegisteredCodecsFixture {
 protected:
  std::vector<std::string> Listing() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  static std::string Head(const std::string& file_name, size_t count) {
    std::ifstream in(file_name, std::ios::binary);
    std::string bytes(count, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(count));
    bytes.resize(static_cast<size_t>(in.gcount()));
    return bytes;
  }
  static std::unique_ptr<TBitmap> Picture() {
    auto bitmap = std::make_unique<TBitmap>(8, 5);
    bitmap->Clear(0xFF336699);
    return bitmap;
  }
};

TEST_F(RealCodecsTest, ExtensionInCapitalsGivesBmp) {
  for (const char* name : {"upper.BMP", "mixed.Bmp", "lower.bmp"}) {
    SaveToFile(*Picture(), File(name));
    EXPECT_EQ(Head(File(name), 2), "BM") << name;
  }
}

TEST_F(RealCodecsTest, IcoHoldsPngData) {
  SaveToFile(*Picture(), File("icon.ico"));
  EXPECT_EQ(Head(File("icon.ico"), 8), std::string("\x89PNG\r\n\x1a\n", 8));
}

TEST_F(RealCodecsTest, UnknownExtensionRaisesSavingFailedAndCreatesNothing) {
  for (const char* name : {"picture.xyz", "picture"}) {
    try {
      SaveToFile(*Picture(), File(name));
      FAIL() << name;
    } catch (const EBitmapSavingFailed& e) {
      EXPECT_EQ(e.Message(), "Saving bitmap failed.");
    }
  }
  EXPECT_TRUE(Listing().empty());
}

TEST_F(RealCodecsTest, MissingDirectoryGivesExactMessageAndNoFile) {
  const std::string name = File("missing") + "/" + "snap.bmp";
  try {
    SaveToFile(*Picture(), name);
    FAIL();
  } catch (const runtime::EFCreateError& e) {
    const std::string prefix = "Cannot create file \"" + runtime::ExpandFileName(name) + "\". ";
    ASSERT_EQ(e.Message().substr(0, prefix.size()), prefix) << e.Message();
    const std::string text = e.Message().substr(prefix.size());
    ASSERT_FALSE(text.empty());
    EXPECT_NE(text.back(), '.');
#ifndef _WIN32
    EXPECT_EQ(text, "No such file or directory");
#endif
  }
  EXPECT_TRUE(Listing().empty());
}

TEST_F(RealCodecsTest, SaveReplacesExistingFileWhole) {
  const std::string name = File("snap.bmp");
  {
    std::ofstream out(name, std::ios::binary);
    out << std::string(100000, 'x');
  }
  SaveToFile(*Picture(), name);
  EXPECT_EQ(Head(name, 2), "BM");
  EXPECT_LT(fs::file_size(name), 100000u);
  EXPECT_EQ(Listing(), std::vector<std::string>{"snap.bmp"});
}

// An empty bitmap: every encoder refuses a 0 x 0 picture, so nothing is written and an existing
// file keeps its content.
TEST_F(RealCodecsTest, EmptyBitmapLeavesNoFileAndKeepsExistingOne) {
  const std::string existing = File("old.bmp");
  {
    std::ofstream out(existing, std::ios::binary);
    out << "previous content\n";
  }
  TBitmap empty;
  for (const char* name : {"old.bmp", "new.bmp", "new.png", "new.jpg", "new.tif", "new.gif"}) {
    EXPECT_THROW(SaveToFile(empty, File(name)), EBitmapSavingFailed) << name;
  }
  EXPECT_EQ(Listing(), std::vector<std::string>{"old.bmp"});
  EXPECT_EQ(Head(existing, 100), "previous content\n");
}

TEST_F(RealCodecsTest, BitmapStreamRoundTripThroughPng) {
  const auto source = Picture();
  runtime::TMemoryStream stream;
  SaveToStream(*source, stream);
  ASSERT_GT(stream.Size(), 8);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(stream.Memory()), 4), "\x89PNG");
  stream.SetPosition(0);
  TBitmap loaded;
  LoadFromStream(loaded, stream);
  EXPECT_TRUE(loaded.EqualsBitmap(*source));
}

// The same answer on both targets: a file that is not there is a failed load naming it.
TEST_F(RealCodecsTest, MissingFileIsAFailedLoadNamingIt) {
  for (const char* name : {"missing.bmp", "missing.png", "missing.jpg"}) {
    const std::string file = File(name);
    TBitmap bitmap;
    try {
      LoadFromFile(bitmap, file);
      ADD_FAILURE() << name << ": loaded";
    } catch (const EBitmapLoadingFailed& e) {
      EXPECT_EQ(e.Message(), "Loading bitmap failed (" + file + ").");
    }
    EXPECT_EQ(TBitmapCodecManager::GetImageSize(file).Width, 0.0f);
  }
}

// A GIF whose only frame (4 x 2, red, at 2, 3) is smaller than its 10 x 8 logical screen loads
// as that frame on both targets, as the imaging component on Windows reports frame 0.
TEST_F(RealCodecsTest, GifLoadsItsFirstFrameAtTheFramesSize) {
  const uint8_t gif[] = {0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x0a, 0x00, 0x08, 0x00,
                         0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0xff, 0x00, 0x00, 0x2c,
                         0x02, 0x00, 0x03, 0x00, 0x04, 0x00, 0x02, 0x00, 0x00, 0x02,
                         0x05, 0x4c, 0x98, 0x30, 0x61, 0x52, 0x00, 0x3b};
  runtime::TMemoryStream stream;
  stream.WriteBuffer(gif, sizeof gif);
  stream.SetPosition(0);
  TBitmap bitmap;
  LoadFromStream(bitmap, stream);
  ASSERT_EQ(bitmap.Width(), 4);
  ASSERT_EQ(bitmap.Height(), 2);
  TBitmapData data;
  ASSERT_TRUE(bitmap.Map(TMapAccess::Read, data));
  EXPECT_EQ(data.GetPixel(0, 0), 0xFFFF0000u);
  EXPECT_EQ(data.GetPixel(3, 1), 0xFFFF0000u);
  bitmap.Unmap(data);
}

// Formats without alpha (BMP, JPEG) drop it the same way on both targets: a translucent pixel
// is written as its premultiplied colour, i.e. composited over black, as the imaging component
// on Windows converts it.
TEST_F(RealCodecsTest, TranslucentPixelsLoseAlphaTheSameWayOnBothTargets) {
  TBitmap bitmap(8, 8);
  bitmap.Clear(0x80FF8040u);  // premultiplied: 0x80804020
  for (const char* name : {"translucent.bmp", "translucent.jpg"}) {
    SCOPED_TRACE(name);
    SaveToFile(bitmap, File(name));
    TBitmap loaded;
    LoadFromFile(loaded, File(name));
    TBitmapData data;
    ASSERT_TRUE(loaded.Map(TMapAccess::Read, data));
    const TAlphaColor pixel = data.GetPixel(4, 4);
    loaded.Unmap(data);
    const int tolerance = std::string(name).find(".jpg") != std::string::npos ? 3 : 0;
    EXPECT_EQ(pixel >> 24, 0xFFu);
    EXPECT_NEAR(static_cast<int>((pixel >> 16) & 0xFF), 0x80, tolerance);
    EXPECT_NEAR(static_cast<int>((pixel >> 8) & 0xFF), 0x40, tolerance);
    EXPECT_NEAR(static_cast<int>(pixel & 0xFF), 0x20, tolerance);
  }
}

}  // namespace
}  // namespace imaging
