// The desktop entry the program names for its windows is the one the Debian package installs
// (packaging/linux/NAME.desktop): desktops match the window to its launcher by that name.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <filesystem>
#include <string>

#include "app/system/desktop_entry.h"

namespace {

TEST(DesktopEntryTest, QtsDesktopFileNameIsTheInstalledEntrysName) {
  app::SetDesktopEntry();
  const std::string name = QGuiApplication::desktopFileName().toStdString();
  ASSERT_FALSE(name.empty());
  EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::path(CAMSNAP_PACKAGING_DIR) /
                                               (name + ".desktop")))
      << name << ".desktop is not in " << CAMSNAP_PACKAGING_DIR;
}

}  // namespace
