#include "app/camera/snapshot_file.h"

#include "app/camera/camera_form.h"
#include "app/system/directories.h"
#include "app/system/program_file.h"
#include "runtime/file_name.h"

namespace app {

namespace {

constexpr char kStampFormat[] = "dd mm yy hh mm ss";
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

std::string SnapshotFileName(const std::string& directory, const std::string& name,
                             const TDateTime& when) {
  return directory + (name.empty() ? kNoName : name) + FormatDateTime(kStampFormat, when) + ".bmp";
}

}  // namespace app
