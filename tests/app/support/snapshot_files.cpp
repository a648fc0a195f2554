#include "app/support/snapshot_files.h"

#include <regex>
#include <system_error>

#include "app/camera/snapshot_file.h"

namespace e2e {

std::vector<std::string> Pictures(const std::filesystem::path& directory) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
    if (entry.path().extension() == ".bmp")
      names.push_back(entry.path().filename().string());
  }
  return names;
}

std::string Stamp() {
  return app::SnapshotStamp(app::Now());
}

::testing::AssertionResult IsOneSnapshotNamed(const std::vector<std::string>& saved,
                                              const std::string& name, const std::string& before,
                                              const std::string& after) {
  if (saved.size() != 1)
    return ::testing::AssertionFailure() << saved.size() << " pictures, not one";
  const std::string& file = saved[0];
  static const std::regex stamped(R"((.*)(\d\d \d\d \d\d \d\d \d\d \d\d)\.bmp)");
  std::smatch parts;
  if (!std::regex_match(file, parts, stamped) || parts[1] != name)
    return ::testing::AssertionFailure() << file << " is not " << name << " with a stamp";
  const std::string stamp = parts[2];
  if (stamp != before && stamp != after) {
    return ::testing::AssertionFailure()
           << file << ": " << stamp << " not in " << before << " .. " << after;
  }
  return ::testing::AssertionSuccess();
}

}  // namespace e2e
