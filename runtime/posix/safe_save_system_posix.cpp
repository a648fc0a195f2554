// The safe save's system calls on Linux: links through std::filesystem, stat, fchown/fchmod, fsync,
// fstat.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "runtime/safe_file_save.h"

namespace runtime {

namespace {

class TPosixSafeSaveSystem final : public ISafeSaveSystem {
 public:
  std::string FollowLinks(const std::string& file_name) override {
    std::filesystem::path path = file_name;
    // As many links as the system follows in one open.
    for (int hop = 0; hop < 40; ++hop) {
      std::error_code error;
      if (!std::filesystem::is_symlink(std::filesystem::symlink_status(path, error)))
        return path.string();
      const std::filesystem::path points_to = std::filesystem::read_symlink(path, error);
      if (error)
        return path.string();
      // A relative target is relative to the link's own directory.
      path = points_to.is_absolute() ? points_to : path.parent_path() / points_to;
    }
    return path.string();  // a loop: the open will say so
  }

  TFileFacts Facts(const std::string& file_name) override {
    TFileFacts facts;
    struct stat info {};
    if (::stat(file_name.c_str(), &info) != 0)
      return facts;
    facts.exists = true;
    facts.mode = static_cast<uint32_t>(info.st_mode & 07777);
    facts.owner = static_cast<int64_t>(info.st_uid);
    facts.group = static_cast<int64_t>(info.st_gid);
    facts.links = static_cast<uint32_t>(info.st_nlink);
    return facts;
  }

  bool GiveFacts(IFile& file, const TFileFacts& facts, std::string& error_text) override {
    const int fd = static_cast<int>(file.SystemHandle());
    // Owner and group first (a change of owner clears set-id bits), each where allowed.
    if (::fchown(fd, static_cast<uid_t>(facts.owner), static_cast<gid_t>(facts.group)) != 0 &&
        (!Refused(errno) ||
         (::fchown(fd, static_cast<uid_t>(-1), static_cast<gid_t>(facts.group)) != 0 &&
          !Refused(errno)))) {
      return Failed(error_text);
    }
    if (::fchmod(fd, static_cast<mode_t>(facts.mode)) != 0)
      return Failed(error_text);
    return true;
  }

  bool FlushToDisk(IFile& file) override {
    const int fd = static_cast<int>(file.SystemHandle());
    int result;
    do {
      result = ::fsync(fd);
    } while (result != 0 && errno == EINTR);
    return result == 0;
  }

  bool Names(const std::string& file_name, IFile& file) override {
    struct stat named {};
    struct stat open {};
    return ::lstat(file_name.c_str(), &named) == 0 &&
           ::fstat(static_cast<int>(file.SystemHandle()), &open) == 0 &&
           named.st_dev == open.st_dev && named.st_ino == open.st_ino;
  }

 private:
  // An owner or group the user may not give, or one the system cannot hold.
  static bool Refused(int error) { return error == EPERM || error == EINVAL; }

  static bool Failed(std::string& error_text) {
    error_text = SystemErrorText(static_cast<unsigned long>(errno));
    return false;
  }
};

}  // namespace

ISafeSaveSystem& PlatformSafeSaveSystem() {
  static TPosixSafeSaveSystem system;
  return system;
}

}  // namespace runtime
