// The safe save's system calls on Windows: file information, attributes, FlushFileBuffers, each
// on the open file where there is one.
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

  bool GiveFacts(IFile& file, const TFileFacts& facts, std::string& error_text) override {
    const DWORD kept = facts.mode & kKeptAttributes;
    if (kept == 0)
      return true;
    FILE_BASIC_INFO info{};  // times of 0 stay as they are
    info.FileAttributes = kept;
    if (SetFileInformationByHandle(Handle(file), FileBasicInfo, &info, sizeof info))
      return true;
    error_text = SystemErrorText(GetLastError());
    return false;
  }

  bool FlushToDisk(IFile& file) override { return FlushFileBuffers(Handle(file)) != 0; }

  bool Names(const std::string& file_name, IFile& file) override {
    // Opened for no access (and a link there not followed), which the open file's refusal to
    // share does not stop.
    const TFileHandle named(
        CreateFileW(Utf8ToUtf16(file_name).c_str(), 0,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    BY_HANDLE_FILE_INFORMATION named_info{};
    BY_HANDLE_FILE_INFORMATION open_info{};
    return named.Valid() && GetFileInformationByHandle(named.Get(), &named_info) &&
           GetFileInformationByHandle(Handle(file), &open_info) &&
           named_info.dwVolumeSerialNumber == open_info.dwVolumeSerialNumber &&
           named_info.nFileIndexHigh == open_info.nFileIndexHigh &&
           named_info.nFileIndexLow == open_info.nFileIndexLow;
  }

 private:
  static HANDLE Handle(IFile& file) { return reinterpret_cast<HANDLE>(file.SystemHandle()); }
};

}  // namespace

ISafeSaveSystem& PlatformSafeSaveSystem() {
  static TWindowsSafeSaveSystem system;
  return system;
}

}  // namespace runtime
