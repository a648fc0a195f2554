#include "app/linux/support/program_fixture.h"

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace e2e {

std::string TProgramFixture::namespace_error_;
QApplication* TProgramFixture::application_ = nullptr;

namespace {

// A mount namespace of this process with an empty /srv; the reason when there is none. Before
// any thread exists (Qt makes some): unsharing the mount namespace needs a single-threaded caller.
std::string MakeNamespace() {
  if (::geteuid() != 0)
    return "needs root for a private /srv";
  if (::unshare(CLONE_NEWNS) != 0 ||
      ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
      ::mount("tmpfs", "/srv", "tmpfs", 0, "size=64m,mode=0755") != 0) {
    return std::string("private /srv: ") + std::strerror(errno);
  }
  return {};
}

}  // namespace

void TProgramFixture::SetUpTestSuite() {
  static const std::string error = MakeNamespace();
  namespace_error_ = error;
  static int argc = 1;
  static char arg0[] = "program_e2e_test";
  static char* argv[] = {arg0, nullptr};
  application_ = new QApplication(argc, argv);
}

void TProgramFixture::TearDownTestSuite() {
  // Qt's own clean-up must run while Qt is still complete, not among the exit handlers.
  DestroyOtherWindow();
  delete application_;
  application_ = nullptr;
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
