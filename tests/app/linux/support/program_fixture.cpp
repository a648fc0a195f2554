#include "app/linux/support/program_fixture.h"

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace e2e {

std::string TProgramFixture::namespace_error_;

void TProgramFixture::SetUpTestSuite() {
  static bool done = false;
  if (done)
    return;
  done = true;
  // Before any thread exists (Qt makes some): a mount namespace needs a single-threaded caller.
  if (::geteuid() != 0) {
    namespace_error_ = "needs root for a private /srv";
  } else if (::unshare(CLONE_NEWNS) != 0 ||
             ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
             ::mount("tmpfs", "/srv", "tmpfs", 0, "size=64m,mode=0755") != 0) {
    namespace_error_ = std::string("private /srv: ") + std::strerror(errno);
  }
  static int argc = 1;
  static char arg0[] = "program_e2e_test";
  static char* argv[] = {arg0, nullptr};
  static QApplication application(argc, argv);
}

void TProgramFixture::SetUp() {
  if (!namespace_error_.empty())
    GTEST_SKIP() << namespace_error_;
  RemoveDataDirectory();
}

std::unique_ptr<TProgramWindow> TProgramFixture::Start(std::vector<std::string> args) {
  auto program = std::make_unique<TProgramWindow>(scratch_.Path() / "bin", std::move(args));
  EXPECT_TRUE(program->WaitForWindow()) << "the window did not show";
  return program;
}

void TProgramFixture::MakeDataDirectory(bool with_images) {
  std::filesystem::create_directories(with_images ? kImageDir : kDataDir);
}

void TProgramFixture::RemoveDataDirectory() {
  std::error_code ignored;
  std::filesystem::remove_all("/srv/Quorve", ignored);
}

}  // namespace e2e
