// Saving into a temporary file and renaming it over the target: a failed save never leaves a
// partial file and never destroys the previous one.
#include <gtest/gtest.h>

#include <cstdlib>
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

}  // namespace
}  // namespace runtime
