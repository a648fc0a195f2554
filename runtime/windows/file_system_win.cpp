// The real file system on Windows: CreateFileW / MoveFileExW / DeleteFileW / GetFullPathNameW,
// error texts from FormatMessageW. Names are UTF-8 inside and UTF-16 at the Win32 boundary.
#include <windows.h>

#include <algorithm>
#include <vector>

#include "runtime/file_system.h"
#include "runtime/stream.h"
#include "runtime/system_file.h"
#include "runtime/windows/wide_text.h"

namespace runtime {

std::string SystemErrorText(unsigned long code) {
  const DWORD error = static_cast<DWORD>(code);
  wchar_t* buffer = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text;
  if (length > 0 && buffer != nullptr)
    text = Utf16ToUtf8(std::wstring_view(buffer, length));
  if (buffer != nullptr)
    ::LocalFree(buffer);
  return text;
}

namespace {

class TWinFile final : public TSystemFile {
 public:
  explicit TWinFile(HANDLE handle) : handle_(handle) {}
  ~TWinFile() override { Close(); }

  int64_t Seek(int64_t offset, int origin) override {
    LARGE_INTEGER distance;
    distance.QuadPart = offset;
    LARGE_INTEGER position;
    const DWORD method = origin == 0 ? FILE_BEGIN : origin == 1 ? FILE_CURRENT : FILE_END;
    if (!::SetFilePointerEx(handle_, distance, &position, method))
      return -1;
    return position.QuadPart;
  }

  bool Truncate(int64_t size) override {
    const int64_t position = Seek(0, 1);
    if (position < 0 || Seek(size, 0) < 0)
      return false;
    const bool ok = ::SetEndOfFile(handle_) != FALSE;
    if (!ok)
      NoteError();
    Seek(std::min(position, size), 0);
    return ok;
  }

  // Nothing is buffered in user space; WriteFile has handed every byte to the system.
  bool Flush() override { return handle_ != INVALID_HANDLE_VALUE; }

  bool Close() override {
    if (handle_ == INVALID_HANDLE_VALUE)
      return true;
    const BOOL ok = ::CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
    if (ok == FALSE)
      NoteError();
    return ok != FALSE;
  }

  intptr_t SystemHandle() const override { return reinterpret_cast<intptr_t>(handle_); }

 private:
  std::string LastErrorText() const override { return SystemErrorText(::GetLastError()); }

  // ReadFile and WriteFile take at most a DWORD's count; 1 GiB a call.
  static DWORD Chunk(int64_t count) {
    return static_cast<DWORD>(std::min<int64_t>(count, 1 << 30));
  }

  int64_t ReadSome(char* buffer, int64_t count) override {
    DWORD n = 0;
    if (!::ReadFile(handle_, buffer, Chunk(count), &n, nullptr))
      return -1;
    return n;
  }

  int64_t WriteSome(const char* buffer, int64_t count) override {
    DWORD n = 0;
    if (!::WriteFile(handle_, buffer, Chunk(count), &n, nullptr))
      return -1;
    return n;
  }

  HANDLE handle_;
};

class TWinFileSystem final : public IFileSystem {
 public:
  std::unique_ptr<IFile> Open(const std::string& file_name, TFileMode mode,
                              std::string& error_text) override {
    DWORD access = GENERIC_READ | GENERIC_WRITE;
    DWORD share = 0;
    DWORD disposition = OPEN_EXISTING;
    switch (mode) {
      case TFileMode::Create:
        disposition = CREATE_ALWAYS;
        break;
      case TFileMode::CreateNew:
        disposition = CREATE_NEW;
        break;
      case TFileMode::OpenRead:
        access = GENERIC_READ;
        share = FILE_SHARE_READ;
        break;
      case TFileMode::OpenReadWrite:
        break;
    }
    const HANDLE handle = ::CreateFileW(Utf8ToUtf16(file_name).c_str(), access, share, nullptr,
                                        disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      error_text = SystemErrorText(::GetLastError());
      return nullptr;
    }
    return std::make_unique<TWinFile>(handle);
  }

  bool Rename(const std::string& from, const std::string& to, std::string& error_text) override {
    if (::MoveFileExW(Utf8ToUtf16(from).c_str(), Utf8ToUtf16(to).c_str(),
                      MOVEFILE_REPLACE_EXISTING)) {
      return true;
    }
    error_text = SystemErrorText(::GetLastError());
    return false;
  }

  bool Remove(const std::string& file_name) override {
    return ::DeleteFileW(Utf8ToUtf16(file_name).c_str()) != FALSE;
  }

  bool FileExists(const std::string& file_name) override {
    const DWORD attributes = ::GetFileAttributesW(Utf8ToUtf16(file_name).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  }

  std::string ExpandFileName(const std::string& file_name) override {
    const std::wstring wide = Utf8ToUtf16(file_name);
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
      const DWORD length = ::GetFullPathNameW(wide.c_str(), static_cast<DWORD>(buffer.size()),
                                              buffer.data(), nullptr);
      if (length == 0)
        return file_name;
      if (length < buffer.size())
        return Utf16ToUtf8(std::wstring_view(buffer.data(), length));
      buffer.resize(length + 1);
    }
  }
};

}  // namespace

IFileSystem& SystemFileSystem() {
  static TWinFileSystem file_system;
  return file_system;
}

}  // namespace runtime
