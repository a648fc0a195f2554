// The program's own file, as the system reports it: the whole path and its last part.
#include "runtime/module_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

TEST(ModuleFileTest, PathIsTheRunningProgramAndNameItsLastPart) {
  const std::string path = runtime::ModuleFilePath();
  const std::filesystem::path as_path(path);
  EXPECT_TRUE(as_path.is_absolute()) << path;
  EXPECT_TRUE(std::filesystem::is_regular_file(as_path)) << path;
  const std::string name = runtime::ModuleFileName();
  EXPECT_EQ(name.rfind("module_file_test", 0), 0u) << name;
  EXPECT_EQ(name, as_path.filename().string());
  ASSERT_GT(path.size(), name.size());
  EXPECT_EQ(path.substr(path.size() - name.size()), name);
}

}  // namespace
