#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

// The pictures the program's Snap saves, as the end-to-end tests of both targets find them.
namespace e2e {

// The pictures (.bmp files) in `directory`, by name; none when it cannot be read.
std::vector<std::string> Pictures(const std::filesystem::path& directory);

// The clock's time as the window stamps a picture's name ("dd mm yy hh mm ss").
std::string Stamp();

// Whether `saved` is one picture named `name`, a stamp and ".bmp", the stamp either `before`
// or `after` (the clock read just before the click on Snap and once the file came).
::testing::AssertionResult IsOneSnapshotNamed(const std::vector<std::string>& saved,
                                              const std::string& name, const std::string& before,
                                              const std::string& after);

}  // namespace e2e
