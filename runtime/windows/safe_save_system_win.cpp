// The safe save's system calls on Windows: file information, attributes, FlushFileBuffers.
// Symbolic links are left to the system (they are rare and need privileges there).
#include <windows.h>

#include <string>

#include "runtime/safe_file_save.h"
#include "runtime/windows/wide_text.h"

namespace runtime {

namespace {

// The attributes a new file can take over from the one it replaces.
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                  FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// Closes a file handle when it goes.
class TFileHandle {
 public:
  explicit TFileHandle(HANDLE handle) : handle_(handle) {}
  TFileHandle(const TFileHandle&) = delete;
  TFileHandle& operator=(const TFileHandle&) = delete;
  ~TFileHandle() {
    if (Valid())
      CloseHandle(handle_);
  }
  bool Valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE Get() const { return handle_; }

 private:
  HANDLE handle_;
};

class TWindowsSafeSaveSystem final : public ISafeSaveSystem {
 public:
  std::string FollowLinks(const std::string& file_name) override { return file_name; }

  TFileFacts Facts(const std::string& file_name) override {
    TFileFacts facts;
    const TFileHandle file(CreateFileW(Utf8ToUtf16(file_name).c_str(), 0,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!file.Valid() || !GetFileInformationByHandle(file.Get(), &info))
      return facts;
    facts.exists = true;
    facts.mode = info.dwFileAttributes;
    facts.links = info.nNumberOfLinks;
    return facts;
  }

  void GiveFacts(const std::string& file_name, const TFileFacts& facts) override {
    const DWORD kept = facts.mode & kKeptAttributes;
    if (kept != 0)
      SetFileAttributesW(Utf8ToUtf16(file_name).c_str(), kept);
  }

  bool FlushToDisk(const std::string& file_name) override {
    const TFileHandle file(CreateFileW(Utf8ToUtf16(file_name).c_str(), GENERIC_WRITE,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                       FILE_ATTRIBUTE_NORMAL, nullptr));
    return file.Valid() && FlushFileBuffers(file.Get()) != 0;
  }
};

}  // namespace

ISafeSaveSystem& PlatformSafeSaveSystem() {
  static TWindowsSafeSaveSystem system;
  return system;
}

}  // namespace runtime
