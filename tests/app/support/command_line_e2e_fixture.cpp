#include "app/support/command_line_e2e_fixture.h"

#include <cstdlib>
#include <cstring>

#include "support/file_contents.h"

namespace app_test {

std::set<std::string> FileNames(const std::filesystem::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    names.insert(entry.path().filename().string());
  return names;
}

std::map<std::string, std::string> DirContents(const std::filesystem::path& dir) {
  std::map<std::string, std::string> contents;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    contents[entry.path().filename().string()] = testsupport::ReadAll(entry.path());
  return contents;
}

std::uint32_t Le32(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  std::memcpy(&value, bytes.data() + at, 4);
  return value;
}

const std::string kStampPattern = "[0-3][0-9] [01][0-9] [0-9]{2} [0-2][0-9] [0-5][0-9] [0-5][0-9]";

std::vector<TRefusingDir> RefusingDirs() {
  std::vector<TRefusingDir> dirs;
  for (const char* variable : {"CAMSNAP_FULL_DIR", "CAMSNAP_READONLY_DIR"}) {
    const char* dir = std::getenv(variable);
    if (dir != nullptr && *dir != '\0')
      dirs.push_back({variable, dir});
  }
  return dirs;
}

std::string CommandLineE2eTest::PlaceIn(const std::string& variable, const std::string& dir) {
  if (variable != "CAMSNAP_FULL_DIR")
    return dir;
  places_.push_back(std::make_unique<testsupport::TScratchDir>("command_line_full", dir));
  return places_.back()->Path().string();
}

std::map<std::string, std::string> CommandLineE2eTest::ExpectSaveRefused(
    const std::string& dir, const std::vector<std::string>& arguments) {
  const std::map<std::string, std::string> before = DirContents(dir);
  const TRunResult result = RunProgram(arguments, scratch_.Path());
  EXPECT_EQ(result.exit_code, 6) << result.err;
  EXPECT_EQ(result.out, "");
  EXPECT_NE(result.err.find("the picture could not be saved"), std::string::npos) << result.err;
  EXPECT_TRUE(DirContents(dir) == before) << "the directory changed";
  return before;
}

std::vector<std::string> CommandLineE2eTest::InPictures(std::vector<std::string> arguments) const {
  for (std::string& argument : arguments) {
    const std::size_t at = argument.find("{dir}");
    if (at != std::string::npos)
      argument.replace(at, 5, Pictures());
  }
  return arguments;
}

void PrintTo(const TFailureCase& c, std::ostream* os) {
  *os << c.label;
}

void CommandLineFailureTest::ExpectFailure(const TRunResult& result) const {
  EXPECT_EQ(result.exit_code, GetParam().exit_code) << result.err;
  EXPECT_EQ(result.out, "");
  EXPECT_TRUE(result.err.starts_with("camera-snapshot: ")) << result.err;
  EXPECT_NE(result.err.find(GetParam().message), std::string::npos) << result.err;
  ASSERT_FALSE(result.err.empty());
  EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << "one line: " << result.err;
  EXPECT_TRUE(FileNames(pictures_.Path()).empty());
}

}  // namespace app_test
