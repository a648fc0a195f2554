// Saving into a temporary file and renaming it over the target: a failed save never leaves a
// partial file and never destroys the previous one.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "imaging/bitmap.h"
#include "imaging/bitmap_codec_manager.h"
#include "imaging/imaging_errors.h"
#include "imaging/register_codecs.h"
#include "imaging/safe_file_save.h"
#include "imaging/support/com_scope.h"
#include "runtime/exception.h"
#include "runtime/file_name.h"
#include "runtime/file_system.h"
#include "support/scratch_dir.h"

namespace imaging {
namespace {

using testing_support::TComScope;

namespace fs = std::filesystem;

constexpr char kPrevious[] = "previous content\n";

std::string ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::string bytes;
  char buffer[4096];
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    bytes.append(buffer, static_cast<size_t>(in.gcount()));
  }
  return bytes;
}

std::vector<std::string> Listing(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A directory with one file, "target.bin", holding kPrevious.
class SafeSaveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    target_ = (dir_ / "target.bin").string();
    std::ofstream(target_, std::ios::binary) << kPrevious;
  }
  void ExpectUntouched() {
    EXPECT_EQ(ReadAll(target_), kPrevious);
    EXPECT_EQ(Listing(dir_), std::vector<std::string>{"target.bin"});
  }
  testsupport::TScratchDir scratch_{"safe_save_test"};
  const fs::path& dir_ = scratch_.Path();
  std::string target_;
};

TEST_F(SafeSaveTest, SuccessReplacesTargetAndLeavesNoTemporary) {
  EXPECT_TRUE(SaveFileAtomically(target_, [](runtime::TStream& stream) {
    stream.WriteBuffer("new", 3);
    return true;
  }));
  EXPECT_EQ(ReadAll(target_), "new");
  EXPECT_EQ(Listing(dir_), std::vector<std::string>{"target.bin"});
}

TEST_F(SafeSaveTest, NewFileIsCreated) {
  const std::string name = (dir_ / "fresh.bin").string();
  EXPECT_TRUE(SaveFileAtomically(name, [](runtime::TStream& stream) {
    stream.WriteBuffer("abc", 3);
    return true;
  }));
  EXPECT_EQ(ReadAll(name), "abc");
}

// Encoders that fail half-way, each in its own way.
struct FailureCase {
  const char* name;
  bool (*encode)(runtime::TStream&);
  bool raises;  // the exception passes through (after the clean-up)
};

class SafeSaveFailureTest : public SafeSaveTest,
                            public ::testing::WithParamInterface<FailureCase> {};

TEST_P(SafeSaveFailureTest, FailedEncodeKeepsPreviousFileAndRemovesTemporary) {
  const FailureCase& c = GetParam();
  if (c.raises) {
    EXPECT_THROW(SaveFileAtomically(target_, c.encode), runtime::Exception);
  } else {
    EXPECT_FALSE(SaveFileAtomically(target_, c.encode));
  }
  ExpectUntouched();
}

INSTANTIATE_TEST_SUITE_P(Cases, SafeSaveFailureTest,
                         ::testing::Values(FailureCase{"ReturnsFalse",
                                                       [](runtime::TStream& s) {
                                                         s.WriteBuffer("half", 4);
                                                         return false;
                                                       },
                                                       false},
                                           FailureCase{"ShortWrite",
                                                       [](runtime::TStream& s) {
                                                         s.WriteBuffer("half", 4);
                                                         throw runtime::EWriteError(
                                                             "Stream write error");
                                                         return true;
                                                       },
                                                       false},
                                           FailureCase{"OtherError",
                                                       [](runtime::TStream& s) {
                                                         s.WriteBuffer("half", 4);
                                                         throw runtime::EInvalidOperation("boom");
                                                         return true;
                                                       },
                                                       true}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// The real file system with one step made to fail.
class TFaultyFileSystem : public runtime::IFileSystem {
 public:
  bool fail_close = false;
  bool fail_rename = false;
  bool fail_write = false;

  class TFile : public runtime::IFile {
   public:
    TFile(std::unique_ptr<runtime::IFile> inner, const TFaultyFileSystem& owner)
        : inner_(std::move(inner)), owner_(owner) {}
    int64_t Read(void* b, int64_t n) override { return inner_->Read(b, n); }
    int64_t Write(const void* b, int64_t n) override {
      return owner_.fail_write ? -1 : inner_->Write(b, n);
    }
    int64_t Seek(int64_t o, int w) override { return inner_->Seek(o, w); }
    bool Truncate(int64_t s) override { return inner_->Truncate(s); }
    bool Flush() override { return inner_->Flush(); }
    bool Close() override { return inner_->Close() && !owner_.fail_close; }

   private:
    std::unique_ptr<runtime::IFile> inner_;
    const TFaultyFileSystem& owner_;  // not owning
  };

  std::unique_ptr<runtime::IFile> Open(const std::string& name, runtime::TFileMode mode,
                                       std::string& error) override {
    auto file = real_.Open(name, mode, error);
    if (!file)
      return nullptr;
    return std::make_unique<TFile>(std::move(file), *this);
  }
  bool Rename(const std::string& from, const std::string& to, std::string& error) override {
    if (fail_rename) {
      error = "Access denied.";
      return false;
    }
    return real_.Rename(from, to, error);
  }
  bool Remove(const std::string& name) override { return real_.Remove(name); }
  bool FileExists(const std::string& name) override { return real_.FileExists(name); }
  std::string ExpandFileName(const std::string& name) override {
    return real_.ExpandFileName(name);
  }

 private:
  runtime::IFileSystem& real_ = runtime::SystemFileSystem();
};

// Installs a faulty file system for one test.
class FaultInjectionTest : public SafeSaveTest {
 protected:
  TComScope com_;  // first member: lives longer than SetUp/TearDown
  void SetUp() override {
    SafeSaveTest::SetUp();
    previous_ = runtime::SetFileSystem(&faulty_);
  }
  void TearDown() override {
    runtime::SetFileSystem(previous_);
    SafeSaveTest::TearDown();
  }
  static bool WriteSome(runtime::TStream& stream) {
    stream.WriteBuffer("new content", 11);
    return true;
  }
  TFaultyFileSystem faulty_;
  runtime::IFileSystem* previous_ = nullptr;
};

TEST_F(FaultInjectionTest, FailingCloseIsAFailedSave) {
  faulty_.fail_close = true;
  EXPECT_FALSE(SaveFileAtomically(target_, WriteSome));
  ExpectUntouched();
}

TEST_F(FaultInjectionTest, FailingWriteIsAFailedSave) {
  faulty_.fail_write = true;
  EXPECT_FALSE(SaveFileAtomically(target_, WriteSome));
  ExpectUntouched();
}

TEST_F(FaultInjectionTest, FailingRenameReportsTargetAndRemovesTemporary) {
  faulty_.fail_rename = true;
  try {
    SaveFileAtomically(target_, WriteSome);
    FAIL();
  } catch (const runtime::EFCreateError& e) {
    EXPECT_EQ(e.Message(),
              "Cannot create file \"" + runtime::ExpandFileName(target_) + "\". Access denied");
  }
  ExpectUntouched();
}

TEST_F(FaultInjectionTest, FailingBmpEncoderThroughBitmapKeepsPreviousFile) {
  TBitmapCodecManager::UnInitialize();
  RegisterBitmapCodecs();
  const std::string name = (dir_ / "target.bmp").string();
  fs::rename(target_, name);
  target_ = name;
  faulty_.fail_write = true;
  TBitmap bitmap(16, 16);
  bitmap.Clear(0xFF00FF00);
  try {
    bitmap.SaveToFile(name);
    ADD_FAILURE() << "no error";
  } catch (const EBitmapSavingFailed& e) {
    EXPECT_EQ(e.Message(), "Saving bitmap failed.");
  }
  UnregisterBitmapCodecs();
  EXPECT_EQ(ReadAll(target_), kPrevious);
  EXPECT_EQ(Listing(dir_), std::vector<std::string>{"target.bmp"});
}

// --- Real file-system faults, prepared by scripts/test (as root): CAMSNAP_READONLY_DIR is a
// read-only mount holding existing.bmp, CAMSNAP_FULL_DIR a 64 KiB tmpfs.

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

class FileSystemFaultTest : public ::testing::Test {
 protected:
  TComScope com_;  // first member: lives longer than SetUp/TearDown
  void SetUp() override {
    TBitmapCodecManager::UnInitialize();
    RegisterBitmapCodecs();
  }
  void TearDown() override { UnregisterBitmapCodecs(); }
};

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
      bitmap.SaveToFile(file);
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

TEST_F(FileSystemFaultTest, FullDiskKeepsPreviousFileAndLeavesNoTemporary) {
  const char* dir = EnvDir("CAMSNAP_FULL_DIR");
  if (dir == nullptr)
    GTEST_SKIP() << "CAMSNAP_FULL_DIR not set";
  const testsupport::TScratchDir scratch("full", HostPath(dir));
  const fs::path& sub = scratch.Path();
  const fs::path file = sub / "snap.bmp";
  std::ofstream(file, std::ios::binary) << kPrevious;
  TBitmap bitmap(200, 200);  // about 120 KB as BMP: more than the whole disk
  bitmap.Clear(0xFF123456);
  EXPECT_THROW(bitmap.SaveToFile(file.string()), EBitmapSavingFailed);
  EXPECT_EQ(ReadAll(file), kPrevious);
  EXPECT_EQ(Listing(sub), std::vector<std::string>{"snap.bmp"});
}

}  // namespace
}  // namespace imaging
