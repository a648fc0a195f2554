// Streams, file names and the file-system seam on the real file system of the target.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "runtime/exception.h"
#include "runtime/file_name.h"
#include "runtime/file_system.h"
#include "runtime/stream.h"
#include "support/scratch_dir.h"

namespace runtime {
namespace {

namespace fs = std::filesystem;

// A fresh directory under the system's temporary directory, removed afterwards.
class TempDir : public testsupport::TScratchDir {
 public:
  TempDir() : TScratchDir("stream_test") {}
};

TEST(MemoryStreamTest, WritesReadsSeeksAndGrows) {
  TMemoryStream stream;
  EXPECT_EQ(stream.Size(), 0);
  stream.WriteBuffer("hello", 5);
  EXPECT_EQ(stream.Position(), 5);
  EXPECT_EQ(stream.Seek(-2, TSeekOrigin::End), 3);
  stream.WriteBuffer("p!", 2);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(stream.Memory()), 5), "help!");

  // Writing beyond the end fills the gap with zeros.
  stream.SetPosition(7);
  stream.WriteBuffer("x", 1);
  ASSERT_EQ(stream.Size(), 8);
  EXPECT_EQ(stream.Memory()[5], 0);
  EXPECT_EQ(stream.Memory()[6], 0);

  char buffer[16] = {};
  stream.SetPosition(0);
  EXPECT_EQ(stream.Read(buffer, sizeof buffer), 8);
  EXPECT_EQ(stream.Read(buffer, sizeof buffer), 0);
  EXPECT_EQ(stream.Seek(-1, TSeekOrigin::Beginning), -1);

  stream.SetSize(2);
  EXPECT_EQ(stream.Size(), 2);
  EXPECT_EQ(stream.Position(), 2);
}

TEST(MemoryStreamTest, ReadBufferRaisesOnShortRead) {
  TMemoryStream stream;
  stream.WriteBuffer("abc", 3);
  stream.SetPosition(1);
  char buffer[4];
  try {
    stream.ReadBuffer(buffer, 4);
    FAIL() << "no error";
  } catch (const EReadError& e) {
    EXPECT_EQ(e.Message(), "Stream read error");
  }
}

// A stream that accepts only `limit` bytes in total, as a full medium does.
class TLimitedStream : public TMemoryStream {
 public:
  explicit TLimitedStream(int64_t limit) : limit_(limit) {}
  int64_t Write(const void* buffer, int64_t count) override {
    const int64_t n = std::min(count, limit_ - Size());
    return n <= 0 ? 0 : TMemoryStream::Write(buffer, n);
  }

 private:
  int64_t limit_;
};

TEST(StreamTest, WriteBufferRaisesOnShortWrite) {
  TLimitedStream stream(4);
  stream.WriteBuffer("abc", 3);
  try {
    stream.WriteBuffer("def", 3);
    FAIL() << "no error";
  } catch (const EWriteError& e) {
    EXPECT_EQ(e.Message(), "Stream write error");
  }
}

TEST(StreamTest, CopyFromCopiesWholeSourceForCountZero) {
  TMemoryStream source;
  std::vector<uint8_t> bytes(600 * 1024);
  for (size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<uint8_t>(i * 7);
  source.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  TMemoryStream dest;
  EXPECT_EQ(dest.CopyFrom(source, 0), static_cast<int64_t>(bytes.size()));
  ASSERT_EQ(dest.Size(), static_cast<int64_t>(bytes.size()));
  EXPECT_EQ(std::memcmp(dest.Memory(), bytes.data(), bytes.size()), 0);
}

struct ExtCase {
  const char* name;
  const char* delimiters;
  const char* expected;
};

class ExtractFileExtTest : public ::testing::TestWithParam<ExtCase> {};

TEST_P(ExtractFileExtTest, FindsExtension) {
  const ExtCase& c = GetParam();
  EXPECT_EQ(ExtractFileExt(c.name, c.delimiters), c.expected) << c.name;
}

constexpr char kWin[] = ".\\:";
constexpr char kPosix[] = "./";

INSTANTIATE_TEST_SUITE_P(
    Cases, ExtractFileExtTest,
    ::testing::Values(ExtCase{"C:\\pics\\a.b\\name", kWin, ""},
                      ExtCase{"C:\\pics\\photo.BMP", kWin, ".BMP"}, ExtCase{"name.", kWin, "."},
                      ExtCase{"name.", kPosix, "."}, ExtCase{"C:name", kWin, ""},
                      ExtCase{"C:.bmp", kWin, ".bmp"}, ExtCase{"archive.tar.gz", kPosix, ".gz"},
                      ExtCase{"noext", kPosix, ""}, ExtCase{"/pics/a.b/name", kPosix, ""},
                      ExtCase{"/pics/a.b/name", kWin, ".b/name"},
                      ExtCase{"C:\\pics\\a.b\\name", kPosix, ".b\\name"}, ExtCase{"", kPosix, ""},
                      ExtCase{".hidden", kPosix, ".hidden"},
                      ExtCase{"Bild \xC3\xA4.png", kPosix, ".png"}));

TEST(FileNameTest, PlatformDelimiters) {
#ifdef _WIN32
  EXPECT_EQ(ExtractFileExt("C:\\pics\\a.b\\name"), "");
  EXPECT_EQ(ExtractFilePath("C:\\pics\\a.bmp"), "C:\\pics\\");
#else
  EXPECT_EQ(ExtractFileExt("/pics/a.b/name"), "");
  EXPECT_EQ(ExtractFilePath("/pics/a.bmp"), "/pics/");
  EXPECT_EQ(ExtractFileName("/pics/a.bmp"), "a.bmp");
#endif
}

TEST(FileNameTest, ExpandFileNameMakesAbsolute) {
  const std::string expanded = ExpandFileName("some_dir/../x.bmp");
  EXPECT_TRUE(fs::path(expanded).is_absolute()) << expanded;
  EXPECT_EQ(fs::path(expanded).filename().string(), "x.bmp");
  EXPECT_EQ(expanded.find(".."), std::string::npos) << expanded;
#ifndef _WIN32
  EXPECT_EQ(ExpandFileName("/a/./b//c/../d"), "/a/b/d");
  EXPECT_EQ(ExpandFileName("//a///b/"), "/a/b/");
  EXPECT_EQ(ExpandFileName("/../a"), "/a");
  EXPECT_EQ(ExpandFileName("/"), "/");
  EXPECT_EQ(ExpandFileName(""), fs::current_path().string() + "/");
#endif
}

TEST(StripErrorTextTest, DropsTrailingControlSpacesAndDots) {
  EXPECT_EQ(StripErrorText("The system cannot find the path specified.\r\n"),
            "The system cannot find the path specified");
  EXPECT_EQ(StripErrorText("No such file or directory"), "No such file or directory");
  EXPECT_EQ(StripErrorText(" . \t"), "");
}

TEST(FileStreamTest, CreateWriteReopenRead) {
  TempDir dir;
  const std::string name = dir.File("data.bin");
  {
    TFileStream stream(name, TFileMode::Create);
    stream.WriteBuffer("0123456789", 10);
    EXPECT_EQ(stream.Size(), 10);
    stream.SetSize(4);
    EXPECT_TRUE(stream.Close());
  }
  TFileStream stream(name, TFileMode::OpenRead);
  EXPECT_EQ(stream.Size(), 4);
  char buffer[8] = {};
  EXPECT_EQ(stream.Read(buffer, 8), 4);
  EXPECT_STREQ(buffer, "0123");
  // A read-only file takes no writes and says so.
  EXPECT_EQ(stream.Write("x", 1), 0);
  EXPECT_TRUE(stream.Failed());
}

TEST(FileStreamTest, CreateNewRefusesExistingFile) {
  TempDir dir;
  const std::string name = dir.File("once.bin");
  { TFileStream first(name, TFileMode::CreateNew); }
  EXPECT_THROW(TFileStream(name, TFileMode::CreateNew), EFCreateError);
}

TEST(FileStreamTest, MissingDirectoryGivesAbsoluteNameAndSystemText) {
  TempDir dir;
  const std::string name = dir.File("missing") + "/x.bmp";
  try {
    TFileStream stream(name, TFileMode::Create);
    FAIL() << "no error";
  } catch (const EFCreateError& e) {
    const std::string prefix = "Cannot create file \"" + ExpandFileName(name) + "\". ";
    ASSERT_EQ(e.Message().substr(0, prefix.size()), prefix) << e.Message();
    const std::string text = e.Message().substr(prefix.size());
    ASSERT_FALSE(text.empty());
    EXPECT_NE(text.back(), '.');
    EXPECT_GT(static_cast<unsigned char>(text.back()), ' ');
#ifndef _WIN32
    EXPECT_EQ(text, "No such file or directory");
#endif
  }
  EXPECT_FALSE(fs::exists(dir.File("missing")));
}

TEST(FileStreamTest, OpenMissingFileRaisesOpenError) {
  TempDir dir;
  try {
    TFileStream stream(dir.File("absent.bin"), TFileMode::OpenRead);
    FAIL() << "no error";
  } catch (const EFOpenError& e) {
    EXPECT_EQ(e.Message().rfind("Cannot open file \"", 0), 0u) << e.Message();
  }
}

}  // namespace
}  // namespace runtime
