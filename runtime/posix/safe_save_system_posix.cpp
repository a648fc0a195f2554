// The safe save's system calls on Linux: lstat/readlink, stat, chown/chmod, fsync.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "runtime/safe_file_save.h"

namespace runtime {

namespace {

class TPosixSafeSaveSystem final : public ISafeSaveSystem {
 public:
  std::string FollowLinks(const std::string& file_name) override {
    std::string path = file_name;
    // As many links as the system follows in one open.
    for (int hop = 0; hop < 40; ++hop) {
      struct stat info {};
      if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
        return path;
      std::vector<char> link(static_cast<size_t>(info.st_size > 0 ? info.st_size : 255) + 1);
      const ssize_t length = ::readlink(path.c_str(), link.data(), link.size());
      if (length < 0 || static_cast<size_t>(length) >= link.size())
        return path;
      const std::string points_to(link.data(), static_cast<size_t>(length));
      if (!points_to.empty() && points_to[0] == '/') {
        path = points_to;
      } else {
        // Relative to the link's own directory.
        const size_t slash = path.rfind('/');
        path.resize(slash == std::string::npos ? 0 : slash + 1);
        path += points_to;
      }
    }
    return path;  // a loop: the open will say so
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

  void GiveFacts(const std::string& file_name, const TFileFacts& facts) override {
    // Owner and group first (a change of owner clears set-id bits), each where allowed.
    if (::chown(file_name.c_str(), static_cast<uid_t>(facts.owner),
                static_cast<gid_t>(facts.group)) != 0) {
      (void)::chown(file_name.c_str(), static_cast<uid_t>(-1), static_cast<gid_t>(facts.group));
    }
    (void)::chmod(file_name.c_str(), static_cast<mode_t>(facts.mode));
  }

  bool FlushToDisk(const std::string& file_name) override {
    int fd;
    do {
      fd = ::open(file_name.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
      return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
  }
};

}  // namespace

ISafeSaveSystem& PlatformSafeSaveSystem() {
  static TPosixSafeSaveSystem system;
  return system;
}

}  // namespace runtime
