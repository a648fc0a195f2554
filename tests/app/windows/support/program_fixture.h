#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/windows/support/program_window.h"
#include "support/scratch_dir.h"

namespace e2e {

// End-to-end tests of the real Windows program under Wine, in the prefix and on the X display
// of the test script. The program's data directory "C:\Quorve\Database" is made and removed in
// that prefix (under its drive_c): every test starts and ends without it. The tests of one
// prefix run one at a time, since they share that directory and the activation.
class TProgramFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Starts the program (from a copy in a scratch directory) and waits for its window.
  std::unique_ptr<TProgramWindow> Start(const std::vector<std::string>& args = {});

  static constexpr char kDataDir[] = "C:\\Quorve\\Database";
  static constexpr char kImageDir[] = "C:\\Quorve\\Database\\images";
  static void MakeDataDirectory(bool with_images);
  static void RemoveDataDirectory();

  testsupport::TScratchDir scratch_{"program_e2e"};
};

}  // namespace e2e
