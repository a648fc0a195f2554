// Saving pictures through the registered codecs when the file system fails: a failed save keeps
// the previous file and leaves no temporary behind.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "imaging/bitmap/bitmap.h"
#include "imaging/codecs/bitmap_codec_manager.h"
#include "imaging/codecs/bitmap_files.h"
#include "imaging/codecs/register_codecs.h"
#include "imaging/imaging_errors.h"
#include "imaging/support/com_scope.h"
#include "imaging/support/registered_codecs_fixture.h"
#include "runtime/exception.h"
#include "runtime/file_name.h"
#include "runtime/file_system.h"
#include "runtime/text.h"
#ifdef _WIN32
#include "runtime/windows/wide_text.h"
#endif
#include "support/faulty_file_system.h"
#include "support/file_contents.h"
#include "support/scratch_dir.h"

namespace imaging {
namespace {

using testing_support::TComScope;
using testsupport::Listing;
using testsupport::ReadAll;

namespace fs = std::filesystem;

constexpr char kPrevious[] = "previous content\n";

// A directory holding "target.bmp" with kPrevious, and a faulty file system installed.
class FaultInjectionTest : public ::testing::Test {
 protected:
  TComScope com_;  // first member: lives longer than SetUp/TearDown
  void SetUp() override {
    target_ = (dir_ / "target.bmp").string();
    std::ofstream(target_, std::ios::binary) << kPrevious;
    previous_ = runtime::SetFileSystem(&faulty_);
  }
  void TearDown() override { runtime::SetFileSystem(previous_); }
  testsupport::TScratchDir scratch_{"codec_file_save_test"};
  const fs::path& dir_ = scratch_.Path();
  std::string target_;
  testsupport::TFaultyFileSystem faulty_;
  runtime::IFileSystem* previous_ = nullptr;
};

TEST_F(FaultInjectionTest, FailingBmpEncoderThroughBitmapKeepsPreviousFile) {
  TBitmapCodecManager::UnInitialize();
  RegisterBitmapCodecs();
  const std::string name = target_;
  faulty_.fail_write = true;
  TBitmap bitmap(16, 16);
  bitmap.Clear(0xFF00FF00);
  try {
    SaveToFile(bitmap, name);
    ADD_FAILURE() << "no error";
  } catch (const EBitmapSavingFailed& e) {
    EXPECT_EQ(e.Message(), "Saving bitmap failed.");
  }
  UnregisterBitmapCodecs();
  EXPECT_EQ(ReadAll(target_), kPrevious);
  EXPECT_EQ(Listing(dir_), std::vector<std::string>{"target.bmp"});
}

// --- Real file-system faults, prepared by scripts/test (as root): CAMSNAP_READONLY_DIR is a
// read-only mount holding existing.bmp and, named by CAMSNAP_READONLY_WRITABLE_FILE, a file
// bound over from a writable file system; CAMSNAP_FULL_DIR is a 64 KiB tmpfs.

const char* EnvDir(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : nullptr;
}

#ifdef _WIN32
// Under Wine a Linux path /x/y is reached as Z:\x\y.
std::string HostPath(const std::string& path) {
  std::string result = "Z:" + path;
  for (char& c : result) {
    if (c == '/')
      c = '\\';
  }
  return result;
}
#else
std::string HostPath(const std::string& path) {
  return path;
}
#endif

// The system's text for a full disk, as the save messages show it.
std::string DiskFullText() {
#ifdef _WIN32
  wchar_t* buffer = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, ERROR_DISK_FULL, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text = runtime::Utf16ToUtf8(std::wstring_view(buffer, length));
  LocalFree(buffer);
  return runtime::StripErrorText(text);
#else
  return runtime::StripErrorText(std::strerror(ENOSPC));
#endif
}

class FileSystemFaultTest : public testing_support::TRegisteredCodecsFixture {};

TEST_F(FileSystemFaultTest, ReadOnlyDirectoryKeepsExistingFile) {
  const char* dir = EnvDir("CAMSNAP_READONLY_DIR");
  if (dir == nullptr)
    GTEST_SKIP() << "CAMSNAP_READONLY_DIR not set";
  const fs::path root = HostPath(dir);
  const auto before = Listing(root);
  TBitmap bitmap(32, 32);
  bitmap.Clear(0xFF808080);
  for (const char* name : {"existing.bmp", "new.bmp"}) {
    const std::string file = (root / name).string();
    try {
      SaveToFile(bitmap, file);
      ADD_FAILURE() << name << ": no error";
    } catch (const runtime::EFCreateError& e) {
      const std::string prefix = "Cannot create file \"" + runtime::ExpandFileName(file) + "\". ";
      EXPECT_EQ(e.Message().substr(0, prefix.size()), prefix) << e.Message();
      EXPECT_GT(e.Message().size(), prefix.size());
    }
  }
  EXPECT_EQ(ReadAll(root / "existing.bmp"), kPrevious);
  EXPECT_EQ(Listing(root), before);
}

// The directory refuses new files, but the file may be written, as the plain open did: the save
// rewrites it in place.
TEST_F(FileSystemFaultTest, WritableFileInReadOnlyDirectoryIsRewrittenInPlace) {
  const char* dir = EnvDir("CAMSNAP_READONLY_DIR");
  const char* name = EnvDir("CAMSNAP_READONLY_WRITABLE_FILE");
  if (dir == nullptr || name == nullptr)
    GTEST_SKIP() << "CAMSNAP_READONLY_DIR or CAMSNAP_READONLY_WRITABLE_FILE not set";
  const fs::path root = HostPath(dir);
  const auto before = Listing(root);
  TBitmap bitmap(32, 32);
  bitmap.Clear(0xFF808080);
  SaveToFile(bitmap, (root / name).string());
  EXPECT_EQ(ReadAll(root / name).substr(0, 2), "BM");
  EXPECT_EQ(Listing(root), before);
  TBitmap loaded;
  LoadFromFile(loaded, (root / name).string());
  EXPECT_TRUE(loaded.EqualsBitmap(bitmap));
}

TEST_F(FileSystemFaultTest, FullDiskKeepsPreviousFileAndLeavesNoTemporary) {
  const char* dir = EnvDir("CAMSNAP_FULL_DIR");
  if (dir == nullptr)
    GTEST_SKIP() << "CAMSNAP_FULL_DIR not set";
  const testsupport::TScratchDir scratch("full", HostPath(dir));
  const fs::path& sub = scratch.Path();
  const fs::path file = sub / "snap.bmp";
  std::ofstream(file, std::ios::binary) << kPrevious;
  TBitmap bitmap(400, 400);  // about 480 KB as BMP, in several blocks: more than the whole disk
  bitmap.Clear(0xFF123456);
  // The write that fails names the file and the system's reason, as a file that cannot be
  // created does.
  std::string message;
  try {
    SaveToFile(bitmap, file.string());
    ADD_FAILURE() << "no error";
  } catch (const runtime::EFCreateError& e) {
    message = e.Message();
  }
  EXPECT_EQ(message, "Cannot create file \"" + runtime::ExpandFileName(file.string()) + "\". " +
                         DiskFullText());
  EXPECT_EQ(ReadAll(file), kPrevious);
  EXPECT_EQ(Listing(sub), std::vector<std::string>{"snap.bmp"});
}

}  // namespace
}  // namespace imaging
