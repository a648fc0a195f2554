// Saving into a temporary file and renaming it over the target: a failed save never leaves a
// partial file and never destroys the previous one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif
#include <filesystem>
#include <fstream>
#include <functional>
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

// The real calls, with a hook run before the facts are given (the window in which the
// temporary is open but holds no byte yet), and flushes counted and failed on request.
class THookedSystem : public ISafeSaveSystem {
 public:
  int flushes = 0;
  bool fail_flush = false;
  std::function<void()> before_facts;
  std::string FollowLinks(const std::string& name) override { return real_.FollowLinks(name); }
  TFileFacts Facts(const std::string& name) override { return real_.Facts(name); }
  bool GiveFacts(IFile& file, const TFileFacts& facts, std::string& error_text) override {
    if (before_facts)
      before_facts();
    return real_.GiveFacts(file, facts, error_text);
  }
  bool FlushToDisk(IFile& file) override {
    ++flushes;
    return !fail_flush && real_.FlushToDisk(file);
  }
  bool Names(const std::string& name, IFile& file) override { return real_.Names(name, file); }

 private:
  ISafeSaveSystem& real_ = PlatformSafeSaveSystem();
};

// Installs a system for one scope.
class TInstalledSystem {
 public:
  explicit TInstalledSystem(ISafeSaveSystem& system) : previous_(SetSafeSaveSystem(&system)) {}
  TInstalledSystem(const TInstalledSystem&) = delete;
  TInstalledSystem& operator=(const TInstalledSystem&) = delete;
  ~TInstalledSystem() { SetSafeSaveSystem(previous_); }

 private:
  ISafeSaveSystem* previous_;
};

// Replacing a file, the new picture reaches the disk before the name points to it (else a
// crash could leave neither picture); a new file has no older picture to lose and is not
// flushed, which keeps the snapshot's save as fast as a plain write.
TEST_F(SafeSaveTest, FlushedToDiskOnlyWhenAFileIsReplaced) {
  THookedSystem system;
  const TInstalledSystem installed(system);
  EXPECT_TRUE(Save((dir_ / "fresh.bin").string(), "new file"));
  EXPECT_EQ(system.flushes, 0);
  EXPECT_TRUE(Save(target_, "replaced"));
  EXPECT_EQ(system.flushes, 1);
  EXPECT_EQ(ReadAll(target_), "replaced");
  system.fail_flush = true;
  EXPECT_FALSE(Save(target_, "not flushed"));
  EXPECT_EQ(ReadAll(target_), "replaced");
  EXPECT_EQ(Listing(dir_), (std::vector<std::string>{"fresh.bin", "target.bin"}));
}

// The old file's facts cannot be given to the temporary (a file system that refuses them):
// the save fails with the system's text before anything is written; nothing is left behind.
TEST_F(SafeSaveTest, FactsTheSystemRefusesFailTheSaveAndKeepTheOldFile) {
  class TRefusingSystem final : public THookedSystem {
   public:
    bool GiveFacts(IFile& /*file*/, const TFileFacts& /*facts*/, std::string& error_text) override {
      error_text = "Operation not permitted.\r\n";
      return false;
    }
  } system;
  const TInstalledSystem installed(system);
  bool encoded = false;
  try {
    SaveFileAtomically(target_, [&](TStream& stream) {
      encoded = true;
      stream.WriteBuffer("new", 3);
      return true;
    });
    ADD_FAILURE() << "no error";
  } catch (const EFCreateError& e) {
    EXPECT_EQ(e.Message(),
              "Cannot create file \"" + ExpandFileName(target_) + "\". Operation not permitted");
  }
  EXPECT_FALSE(encoded);
  ExpectUntouched();
}

// Whether a name still names an open file: the same file under another (hard-linked) name
// does, another file and no file do not.
TEST_F(SafeSaveTest, NamesTellsWhetherANameStillHoldsTheOpenFile) {
  const std::string other = (dir_ / "other.bin").string();
  std::ofstream(other, std::ios::binary) << kPrevious;
  std::string error_text;
  const auto file = SystemFileSystem().Open(target_, TFileMode::OpenRead, error_text);
  ASSERT_TRUE(file) << error_text;
  ISafeSaveSystem& system = PlatformSafeSaveSystem();
  EXPECT_TRUE(system.Names(target_, *file));
  fs::create_hard_link(target_, dir_ / "linked.bin");
  EXPECT_TRUE(system.Names((dir_ / "linked.bin").string(), *file));
  EXPECT_FALSE(system.Names(other, *file));
  EXPECT_FALSE(system.Names((dir_ / "missing.bin").string(), *file));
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

#ifdef _WIN32
// The replaced file's attributes that a new file can take over stay (a hidden picture stays
// hidden), given through the open temporary.
TEST_F(SafeSaveTest, KeptAttributesStay) {
  const std::wstring name = dir_.wstring() + L"\\target.bin";
  ASSERT_TRUE(SetFileAttributesW(name.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
  ASSERT_TRUE(Save(target_, "hidden picture"));
  const DWORD attributes = GetFileAttributesW(name.c_str());
  ASSERT_NE(INVALID_FILE_ATTRIBUTES, attributes);
  EXPECT_EQ(DWORD{FILE_ATTRIBUTE_HIDDEN}, attributes & FILE_ATTRIBUTE_HIDDEN);
  EXPECT_EQ(ReadAll(target_), "hidden picture");
}
#else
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

// The one entry of `dir` not among `known`: the safe save's temporary while it runs.
fs::path TemporaryIn(const fs::path& dir, const std::vector<std::string>& known) {
  fs::path found;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (std::find(known.begin(), known.end(), entry.path().filename().string()) == known.end()) {
      EXPECT_TRUE(found.empty()) << "more than one temporary";
      found = entry.path();
    }
  }
  EXPECT_FALSE(found.empty()) << "no temporary";
  return found;
}

// Whoever may write the picture folder swaps the open temporary for a link to a file of theirs
// choosing before its owner and mode are given: that file keeps its mode, owner and content,
// and the save fails instead of renaming the link over the target, which stays as it was.
TEST_F(SafeSaveTest, TemporarySwappedForALinkGivesItsTargetNothingAndFailsTheSave) {
  fs::create_directory(dir_ / "elsewhere");
  const fs::path victim = dir_ / "elsewhere" / "victim";
  std::ofstream(victim, std::ios::binary) << "not the picture's";
  fs::permissions(victim, fs::perms::owner_read | fs::perms::owner_write);
  fs::permissions(target_, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown(target_.c_str(), 4321, 4322), 0);
  }
  struct stat victim_before {};
  ASSERT_EQ(::stat(victim.c_str(), &victim_before), 0);
  THookedSystem system;
  system.before_facts = [&] {
    const fs::path temporary = TemporaryIn(dir_, {"elsewhere", "target.bin"});
    fs::path swapped = temporary;
    swapped += ".away";
    fs::rename(temporary, swapped);  // moved aside, so what the open file got can be seen
    fs::create_symlink(victim, temporary);
  };
  const TInstalledSystem installed(system);
  try {
    Save(target_, "the picture");
    ADD_FAILURE() << "no error";
  } catch (const EFCreateError& e) {
    EXPECT_EQ(e.Message(), "Cannot create file \"" + ExpandFileName(target_) +
                               "\". Its temporary file was replaced while it was being written");
  }
  struct stat victim_after {};
  ASSERT_EQ(::stat(victim.c_str(), &victim_after), 0);
  EXPECT_EQ(victim_after.st_mode & 07777, 0600u);
  EXPECT_EQ(victim_after.st_uid, victim_before.st_uid);
  EXPECT_EQ(victim_after.st_gid, victim_before.st_gid);
  EXPECT_EQ(ReadAll(victim), "not the picture's");
  EXPECT_FALSE(fs::is_symlink(target_));
  EXPECT_EQ(ReadAll(target_), kPrevious);
  // The link is gone; the moved-away temporary got the facts and the picture.
  std::vector<std::string> left = Listing(dir_);
  ASSERT_EQ(left.size(), 3u);
  EXPECT_EQ(left[1], "elsewhere");
  EXPECT_EQ(left[2], "target.bin");
  struct stat away {};
  ASSERT_EQ(::stat((dir_ / left[0]).c_str(), &away), 0);
  EXPECT_EQ(away.st_mode & 07777, 0640u);
  if (root) {
    EXPECT_EQ(away.st_uid, 4321u);
    EXPECT_EQ(away.st_gid, 4322u);
  }
  EXPECT_EQ(ReadAll(dir_ / left[0]), "the picture");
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
