#pragma once

#include <string>

namespace app {

// What the file system tells about one path, without following a link at the path itself.
struct TPathAttributes {
  bool readable = false;  // false: the attributes could not be read; `error` says why
  int error = 0;          // the system's error code (GetLastError, errno)
  bool directory = false;
  bool link = false;  // a reparse point (Windows) or symbolic link (Linux)
};

// The few directory calls of the save location, behind one narrow seam so tests can stand in a
// small fake (SetDirectoryApi). Paths are UTF-8. Main thread; swapped only while no call runs.
class IDirectoryApi {
 public:
  virtual ~IDirectoryApi() = default;
  // GetFileAttributesW / lstat.
  virtual TPathAttributes Attributes(const std::string& path) = 0;
  // Whether what a link points to can be reached: CreateFileW for reading with shared read
  // access, as an existing object, with backup semantics (and closed again) / stat; with the
  // target's directory flag on Linux, where the link itself has none.
  virtual TPathAttributes FollowLink(const std::string& path) = 0;
  // Whether an error code of Attributes means that the path is not there (file or path not
  // found and the like); any other error (access denied, ...) leaves it present.
  virtual bool MeansAbsent(int error) const = 0;
  // CreateDirectoryW / mkdir of this one level; true on success.
  virtual bool MakeDirectory(const std::string& path) = 0;
};

// The directory calls in use: the system's unless a test installed another.
IDirectoryApi& DirectoryApi();
// Installs `api` (not owning; null restores the system's) and returns the previous one.
IDirectoryApi* SetDirectoryApi(IDirectoryApi* api);
// The system's (system/windows, system/posix).
IDirectoryApi& SystemDirectoryApi();

}  // namespace app
