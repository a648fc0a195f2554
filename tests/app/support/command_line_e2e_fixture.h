#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "support/scratch_dir.h"

namespace app_test {

// What a run of the built program gave: its exit code and what it wrote on standard output and
// standard error.
struct TRunResult {
  std::int64_t exit_code = -1;  // -1: it did not run or did not end
  std::string out;
  std::string err;
};

// Runs the built program with `arguments`, its standard streams in files of `scratch`, as a
// script runs it; each target's command-line test defines it.
TRunResult RunProgram(const std::vector<std::string>& arguments,
                      const std::filesystem::path& scratch);

// The files in `dir`, by name; with their contents.
std::set<std::string> FileNames(const std::filesystem::path& dir);
std::map<std::string, std::string> DirContents(const std::filesystem::path& dir);

// The little-endian 32-bit value at byte `at` of `bytes`.
std::uint32_t Le32(const std::string& bytes, std::size_t at);

// "dd mm yy hh mm ss" of the window's naming rule, as a regular expression.
extern const std::string kStampPattern;

// The test script's mounts that refuse a picture, those of them that are set: a full file
// system (CAMSNAP_FULL_DIR) and a read-only one (CAMSNAP_READONLY_DIR).
struct TRefusingDir {
  std::string variable;
  std::string dir;
};
std::vector<TRefusingDir> RefusingDirs();
inline constexpr char kNoRefusingDirs[] =
    "CAMSNAP_FULL_DIR and CAMSNAP_READONLY_DIR are not set (scripts/test sets them)";

// A scratch directory for the runs' output files and an empty one for the pictures.
class CommandLineE2eTest : public ::testing::Test {
 protected:
  std::string Pictures() const { return pictures_.Path().string(); }
  // `arguments` with "{dir}" in each replaced by the pictures' directory.
  std::vector<std::string> InPictures(std::vector<std::string> arguments) const;
  // Runs `arguments`, a snapshot into `dir` whose file system refuses it: exit code 6, nothing
  // on standard output, "the picture could not be saved" on standard error, and `dir` as it
  // was. Returns what `dir` held (by name, with the contents).
  std::map<std::string, std::string> ExpectSaveRefused(const std::string& dir,
                                                       const std::vector<std::string>& arguments);

  // Where the test saves into the refusing `dir` (`variable`'s, in the form the program takes):
  // the read-only directory itself, or on the full disk a directory of the test's own, removed
  // with the test, since other tests use that disk at the same time.
  std::string PlaceIn(const std::string& variable, const std::string& dir);

  testsupport::TScratchDir scratch_{"command_line_e2e"};
  testsupport::TScratchDir pictures_{"command_line_pictures"};
  std::vector<std::unique_ptr<testsupport::TScratchDir>> places_;
};

// A command line that fails: its exit code and a part of its one line on standard error.
struct TFailureCase {
  const char* label;
  std::vector<std::string> arguments;  // "{dir}" stands for the pictures' directory
  std::int64_t exit_code;
  const char* message;
};

void PrintTo(const TFailureCase& c, std::ostream* os);

// The failures table of a target's test: each case runs and must fail as ExpectFailure says.
class CommandLineFailureTest : public CommandLineE2eTest,
                               public ::testing::WithParamInterface<TFailureCase> {
 protected:
  // The case's exit code, nothing on standard output, one line on standard error that starts
  // with the program's name and holds the case's message, and no file among the pictures.
  void ExpectFailure(const TRunResult& result) const;
};

}  // namespace app_test
