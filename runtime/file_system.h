#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace runtime {

// The few file-system calls the streams and the safe file save need, behind one narrow seam
// so tests can stand in a small fake (SetFileSystem). Errors come back as the system's own
// text (strerror / FormatMessageW), not yet stripped. Main thread; the fake is swapped only
// while no file operation runs.

enum class TFileMode;

// One open file. Read/Write return the bytes moved or -1 on an error (error text in
// ErrorText). Closing happens in Close or the destructor.
class IFile {
 public:
  virtual ~IFile() = default;
  virtual int64_t Read(void* buffer, int64_t count) = 0;
  virtual int64_t Write(const void* buffer, int64_t count) = 0;
  // Absolute position after the move, or -1.
  virtual int64_t Seek(int64_t offset, int origin /* 0 start, 1 current, 2 end */) = 0;
  virtual bool Truncate(int64_t size) = 0;
  virtual bool Flush() = 0;
  virtual bool Close() = 0;
  // The system's text for the last write, size change, flush or close that failed ("No space
  // left on device", ...); empty when none failed or the file cannot tell.
  virtual std::string ErrorText() const { return {}; }
  // The system's own handle of the open file (a file descriptor on POSIX, a HANDLE on
  // Windows) for calls on the open file rather than its name; -1 when closed or not a file
  // of the system.
  virtual intptr_t SystemHandle() const = 0;
};

class IFileSystem {
 public:
  virtual ~IFileSystem() = default;
  // Opens `file_name` as `mode` says; on failure returns null and fills `error_text`.
  virtual std::unique_ptr<IFile> Open(const std::string& file_name, TFileMode mode,
                                      std::string& error_text) = 0;
  // Renames `from` to `to`, replacing an existing `to` in one step.
  virtual bool Rename(const std::string& from, const std::string& to, std::string& error_text) = 0;
  virtual bool Remove(const std::string& file_name) = 0;
  virtual bool FileExists(const std::string& file_name) = 0;
  // The absolute form of `file_name` against the current directory (no links resolved, the
  // file need not exist).
  virtual std::string ExpandFileName(const std::string& file_name) = 0;
};

// The file system in use: the real one unless a test installed another.
IFileSystem& FileSystem();
// Installs `file_system` (not owning; null restores the real one) and returns the previous.
IFileSystem* SetFileSystem(IFileSystem* file_system);
// The real file system of the platform (file_system_posix.cpp / file_system_win.cpp).
IFileSystem& SystemFileSystem();

// The system's text for the error `code` (errno on POSIX, GetLastError() on Windows).
std::string SystemErrorText(unsigned long code);

// The system's error text with trailing control characters, spaces and dots removed, as the
// "Cannot create file" message shows it.
std::string StripErrorText(std::string text);

}  // namespace runtime
