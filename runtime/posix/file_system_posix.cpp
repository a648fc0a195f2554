// The real file system on Linux: open/read/write/rename/unlink with strerror texts.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "runtime/file_system.h"
#include "runtime/stream.h"
#include "runtime/system_file.h"

namespace runtime {

namespace {

// strerror_r comes in two forms: GNU's returns the text (maybe not in the buffer), POSIX's
// fills the buffer and returns 0 on success.
[[maybe_unused]] const char* ErrorText(const char* text, const char* /*buffer*/) {
  return text;
}
[[maybe_unused]] const char* ErrorText(int result, const char* buffer) {
  return result == 0 ? buffer : "Unknown error";
}

}  // namespace

std::string SystemErrorText(unsigned long code) {
  char buffer[256];
  return std::string(ErrorText(strerror_r(static_cast<int>(code), buffer, sizeof buffer), buffer));
}

namespace {

class TPosixFile final : public TSystemFile {
 public:
  explicit TPosixFile(int fd) : fd_(fd) {}
  ~TPosixFile() override { Close(); }

  int64_t Seek(int64_t offset, int origin) override {
    const int whence = origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : SEEK_END;
    const off_t at = ::lseek(fd_, static_cast<off_t>(offset), whence);
    return at < 0 ? -1 : static_cast<int64_t>(at);
  }

  bool Truncate(int64_t size) override {
    if (::ftruncate(fd_, static_cast<off_t>(size)) == 0)
      return true;
    NoteError();
    return false;
  }

  // Nothing is buffered in user space; write() has already handed every byte to the kernel.
  bool Flush() override { return fd_ >= 0; }

  bool Close() override {
    if (fd_ < 0)
      return true;
    const int result = ::close(fd_);
    fd_ = -1;
    if (result == 0 || errno == EINTR)
      return true;
    NoteError();  // a write the kernel took earlier failed on its way to the disk (EIO, ...)
    return false;
  }

  intptr_t SystemHandle() const override { return fd_; }

 private:
  std::string LastErrorText() const override {
    return SystemErrorText(static_cast<unsigned long>(errno));
  }

  int64_t ReadSome(char* buffer, int64_t count) override {
    for (;;) {
      const ssize_t n = ::read(fd_, buffer, static_cast<size_t>(count));
      if (n >= 0 || errno != EINTR)
        return n;
    }
  }

  int64_t WriteSome(const char* buffer, int64_t count) override {
    for (;;) {
      const ssize_t n = ::write(fd_, buffer, static_cast<size_t>(count));
      if (n >= 0 || errno != EINTR)
        return n;  // ENOSPC, EIO, ...: -1
    }
  }

  int fd_;
};

class TPosixFileSystem final : public IFileSystem {
 public:
  std::unique_ptr<IFile> Open(const std::string& file_name, TFileMode mode,
                              std::string& error_text) override {
    int flags = O_CLOEXEC;
    switch (mode) {
      case TFileMode::Create:
        flags |= O_RDWR | O_CREAT | O_TRUNC;
        break;
      case TFileMode::CreateNew:
        flags |= O_RDWR | O_CREAT | O_EXCL;
        break;
      case TFileMode::OpenRead:
        flags |= O_RDONLY;
        break;
      case TFileMode::OpenReadWrite:
        flags |= O_RDWR;
        break;
    }
    int fd;
    do {
      fd = ::open(file_name.c_str(), flags, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
      error_text = SystemErrorText(static_cast<unsigned long>(errno));
      return nullptr;
    }
    return std::make_unique<TPosixFile>(fd);
  }

  bool Rename(const std::string& from, const std::string& to, std::string& error_text) override {
    if (::rename(from.c_str(), to.c_str()) == 0)
      return true;
    error_text = SystemErrorText(static_cast<unsigned long>(errno));
    return false;
  }

  bool Remove(const std::string& file_name) override { return ::unlink(file_name.c_str()) == 0; }

  bool FileExists(const std::string& file_name) override {
    struct stat info {};
    return ::stat(file_name.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
  }

  // Joins relative names to the current directory and folds "." and ".." segments and repeated
  // separators; links are not resolved and the file need not exist.
  std::string ExpandFileName(const std::string& file_name) override {
    std::error_code error;
    const std::filesystem::path current = std::filesystem::current_path(error);  // "" if unknown
    return (current / file_name).lexically_normal().string();
  }
};

}  // namespace

IFileSystem& SystemFileSystem() {
  static TPosixFileSystem file_system;
  return file_system;
}

}  // namespace runtime
