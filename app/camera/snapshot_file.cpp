#include "app/camera/snapshot_file.h"

#include <array>
#include <ctime>

#include "app/camera/camera_form.h"
#include "app/system/directories.h"
#include "app/system/program_file.h"
#include "runtime/exception.h"
#include "runtime/file_name.h"

namespace app {

namespace {

constexpr char kNoName[] = "Cust";

}  // namespace

std::string DecideSaveDirectory() {
  if (DirectoryExists(std::string(kDataDirectory), true)) {
    if (!DirectoryExists(std::string(kImageDirectory), true))
      ForceDirectories(std::string(kImageDirectory));
    return {};
  }
  return runtime::ExtractFilePath(ParamStr(0));
}

std::string SnapshotDirectory(const std::string& save_directory) {
  return save_directory.empty() ? std::string(kImageDirectory) + kPathSeparator : save_directory;
}

std::string SnapshotStamp(const TDateTime& when) {
  const std::tm fields = CalendarTime(when);
  std::array<char, 32> text{};
  // The year within the century is the stamp's own field, not an oversight.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-y2k"
#endif
  const std::size_t length = std::strftime(text.data(), text.size(), "%d %m %y %H %M %S", &fields);
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
  if (length == 0)
    throw runtime::EConvertError("Invalid date and time");
  return std::string(text.data(), length);
}

std::string SnapshotFileName(const std::string& directory, const std::string& name,
                             const TDateTime& when) {
  return directory + (name.empty() ? kNoName : name) + SnapshotStamp(when) + ".bmp";
}

}  // namespace app
