#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <filesystem>
#include <memory>
#include <string>

#include "app/linux/support/program_window.h"
#include "support/scratch_dir.h"

namespace e2e {

// End-to-end tests of the real program on the test script's X display (Xvfb with a window
// manager). The test process gets a mount namespace of its own with a private, empty /srv, so
// that the program's data directory /srv/Quorve/Database can be made, removed and mounted
// read-only without touching the machine; that needs root (the test script runs as root), and
// the tests skip without it. The test process also has a QApplication of its own, for another
// window to switch to and for reading the screen.
class TProgramFixture : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  void SetUp() override;

  // Starts the program (from a copy in a scratch directory) and waits for its window.
  std::unique_ptr<TProgramWindow> Start(std::vector<std::string> args = {});

  static constexpr char kDataDir[] = "/srv/Quorve/Database";
  static constexpr char kImageDir[] = "/srv/Quorve/Database/images";
  void MakeDataDirectory(bool with_images);
  void RemoveDataDirectory();

  testsupport::TScratchDir scratch_{"program_e2e"};

 private:
  static std::string namespace_error_;
  static QApplication* application_;
};

}  // namespace e2e
