// Saving into a temporary file and renaming it over the target: a failed save never leaves a
// partial file and never destroys the previous one.
#include <gtest/gtest.h>

#include <cstdlib>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "runtime/exception.h"
#include "runtime/file_name.h"
#include "runtime/file_system.h"
#include "runtime/safe_file_save.h"
#include "runtime/stream.h"
#include "support/faulty_file_system.h"
#include "support/file_contents.h"
#include "support/scratch_dir.h"

namespace runtime {
namespace {

namespace fs = std::filesystem;

constexpr char kPrevious[] = "previous content\n";

using testsupport::Listing;
using testsupport::ReadAll;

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

// Installs a faulty file system for one test.
class FaultInjectionTest : public SafeSaveTest {
 protected:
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
  testsupport::TFaultyFileSystem faulty_;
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

// --- What the plain truncating open kept, and the rename must keep too.

bool Save(const std::string& name, const std::string& content) {
  return SaveFileAtomically(name, [&](TStream& stream) {
    stream.WriteBuffer(content.data(), static_cast<int64_t>(content.size()));
    return true;
  });
}

bool FailHalfway(TStream& stream) {
  stream.WriteBuffer("half", 4);
  return false;
}

// A rename would give the other names of a hard-linked file the old picture: such a file is
// rewritten in place, after the whole picture has been encoded.
TEST_F(SafeSaveTest, HardLinkedFileIsRewrittenInPlace) {
  const fs::path other = dir_ / "other.bin";
  fs::create_hard_link(target_, other);
  ASSERT_TRUE(Save(target_, "a picture longer than the previous content"));
  EXPECT_EQ(ReadAll(other), "a picture longer than the previous content");
  ASSERT_TRUE(Save(target_, "short"));  // cut to the new size
  EXPECT_EQ(ReadAll(other), "short");
  EXPECT_EQ(ReadAll(target_), "short");
  EXPECT_TRUE(fs::equivalent(target_, other));
  EXPECT_FALSE(SaveFileAtomically(target_, FailHalfway));
  EXPECT_EQ(ReadAll(other), "short");
  EXPECT_EQ(Listing(dir_), (std::vector<std::string>{"other.bin", "target.bin"}));
}

// Counts the flushes to disk over the real calls, and can fail them.
class TFlushCountingSystem : public ISafeSaveSystem {
 public:
  int flushes = 0;
  bool fail_flush = false;
  std::string FollowLinks(const std::string& name) override { return real_.FollowLinks(name); }
  TFileFacts Facts(const std::string& name) override { return real_.Facts(name); }
  void GiveFacts(const std::string& name, const TFileFacts& facts) override {
    real_.GiveFacts(name, facts);
  }
  bool FlushToDisk(const std::string& name) override {
    ++flushes;
    return !fail_flush && real_.FlushToDisk(name);
  }

 private:
  ISafeSaveSystem& real_ = PlatformSafeSaveSystem();
};

// Replacing a file, the new picture reaches the disk before the name points to it (else a
// crash could leave neither picture); a new file has no older picture to lose and is not
// flushed, which keeps the snapshot's save as fast as a plain write.
TEST_F(SafeSaveTest, FlushedToDiskOnlyWhenAFileIsReplaced) {
  TFlushCountingSystem system;
  ISafeSaveSystem* previous = SetSafeSaveSystem(&system);
  EXPECT_TRUE(Save((dir_ / "fresh.bin").string(), "new file"));
  EXPECT_EQ(system.flushes, 0);
  EXPECT_TRUE(Save(target_, "replaced"));
  EXPECT_EQ(system.flushes, 1);
  EXPECT_EQ(ReadAll(target_), "replaced");
  system.fail_flush = true;
  EXPECT_FALSE(Save(target_, "not flushed"));
  EXPECT_EQ(ReadAll(target_), "replaced");
  EXPECT_EQ(Listing(dir_), (std::vector<std::string>{"fresh.bin", "target.bin"}));
  SetSafeSaveSystem(previous);
}

// A directory that refuses new files over a file that may be written (the plain open worked
// there): the file is rewritten in place, untouched until the picture is encoded whole.
TEST_F(FaultInjectionTest, DirectoryRefusingNewFilesRewritesAWritableFileInPlace) {
  faulty_.fail_create_new = true;
  EXPECT_FALSE(SaveFileAtomically(target_, FailHalfway));
  ExpectUntouched();
  ASSERT_TRUE(SaveFileAtomically(target_, WriteSome));
  EXPECT_EQ(ReadAll(target_), "new content");
  EXPECT_EQ(Listing(dir_), std::vector<std::string>{"target.bin"});
  // No file to write in place: the directory's refusal is the error.
  const std::string fresh = (dir_ / "fresh.bin").string();
  try {
    SaveFileAtomically(fresh, WriteSome);
    ADD_FAILURE() << "no error";
  } catch (const EFCreateError& e) {
    EXPECT_EQ(e.Message(),
              "Cannot create file \"" + ExpandFileName(fresh) + "\". Permission denied");
  }
}

#ifndef _WIN32
// A target that is a symbolic link: the file it points to gets the picture, the link stays.
TEST_F(SafeSaveTest, SymbolicLinkIsFollowedAndKept) {
  fs::create_directory(dir_ / "pictures");
  std::ofstream(dir_ / "pictures" / "real.bin", std::ios::binary) << kPrevious;
  fs::create_symlink(fs::path("pictures") / "real.bin", dir_ / "link.bin");
  fs::create_symlink(fs::path("pictures") / "missing.bin", dir_ / "dangling.bin");
  ASSERT_TRUE(Save((dir_ / "link.bin").string(), "through the link"));
  ASSERT_TRUE(Save((dir_ / "dangling.bin").string(), "made at the link's end"));
  EXPECT_TRUE(fs::is_symlink(dir_ / "link.bin"));
  EXPECT_TRUE(fs::is_symlink(dir_ / "dangling.bin"));
  EXPECT_EQ(ReadAll(dir_ / "pictures" / "real.bin"), "through the link");
  EXPECT_EQ(ReadAll(dir_ / "pictures" / "missing.bin"), "made at the link's end");
  EXPECT_EQ(Listing(dir_ / "pictures"), (std::vector<std::string>{"missing.bin", "real.bin"}));
}

// The replaced file's permission bits stay (a private picture stays private), and its owner and
// group where the user may give them (root may).
TEST_F(SafeSaveTest, PermissionBitsAndOwnerAreKept) {
  fs::permissions(target_, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown(target_.c_str(), 4321, 4322), 0);
  }
  ASSERT_TRUE(Save(target_, "private picture"));
  struct stat info {};
  ASSERT_EQ(::stat(target_.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  if (root) {
    EXPECT_EQ(info.st_uid, 4321u);
    EXPECT_EQ(info.st_gid, 4322u);
  }
  EXPECT_EQ(ReadAll(target_), "private picture");
}

// "link/../pic.bin" is where the system puts it (beside the link's target), not where folding
// ".." by text would (beside the link); the message still shows the folded name.
TEST_F(SafeSaveTest, DotDotAfterALinkIsResolvedByTheSystem) {
  fs::create_directories(dir_ / "a" / "b");
  fs::create_directory_symlink(fs::path("a") / "b", dir_ / "link");
  ASSERT_TRUE(Save((dir_ / "link" / ".." / "pic.bin").string(), "resolved"));
  EXPECT_EQ(ReadAll(dir_ / "a" / "pic.bin"), "resolved");
  EXPECT_FALSE(fs::exists(dir_ / "pic.bin"));
}
#endif

}  // namespace
}  // namespace runtime
