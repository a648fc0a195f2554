#include "app/windows/support/program_fixture.h"

#include <filesystem>
#include <system_error>

namespace e2e {

void TProgramFixture::SetUp() {
  RemoveDataDirectory();
}

void TProgramFixture::TearDown() {
  RemoveDataDirectory();
}

std::unique_ptr<TProgramWindow> TProgramFixture::Start(const std::vector<std::string>& args) {
  auto program = std::make_unique<TProgramWindow>(scratch_.Path() / "bin", args);
  EXPECT_TRUE(program->Started()) << "CreateProcessW failed: " << GetLastError();
  EXPECT_TRUE(program->WaitForWindow()) << "the window did not show";
  return program;
}

void TProgramFixture::MakeDataDirectory(bool with_images) {
  std::filesystem::create_directories(with_images ? kImageDir : kDataDir);
}

void TProgramFixture::RemoveDataDirectory() {
  std::error_code ignored;
  std::filesystem::remove_all("C:\\Quorve", ignored);
}

}  // namespace e2e
