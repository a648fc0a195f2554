// The program's own file: the whole path of the running module, and nothing for other indexes.
#include "app/system/program_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "runtime/file_name.h"

namespace {

TEST(ProgramFileTest, IndexZeroIsTheWholePathOfTheRunningProgram) {
  const std::string path = app::ParamStr(0);
  EXPECT_TRUE(std::filesystem::path(path).is_absolute()) << path;
  EXPECT_TRUE(std::filesystem::exists(path)) << path;
  const std::string name = runtime::ExtractFileName(path);
  EXPECT_EQ(name.rfind("program_file_test", 0), 0u) << name;
  // Its directory ends in the separator.
  const std::string directory = runtime::ExtractFilePath(path);
  ASSERT_FALSE(directory.empty());
  EXPECT_NE(runtime::kPathDelimiters.find(directory.back()), std::string_view::npos);
  EXPECT_EQ(app::ParamStr(1), "");
  EXPECT_EQ(app::ParamStr(-1), "");
}

TEST(ProgramFileTest, AnInstalledSourceStandsInForTheSystem) {
  app::SetProgramFileSource([] { return std::string("/opt/Tools/camera-snapshot"); });
  EXPECT_EQ(app::ParamStr(0), "/opt/Tools/camera-snapshot");
  app::SetProgramFileSource({});
  EXPECT_NE(app::ParamStr(0), "/opt/Tools/camera-snapshot");
}

}  // namespace
