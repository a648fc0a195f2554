#pragma once

#include <cstdint>
#include <string>

#include "runtime/file_system.h"

namespace runtime {

// What every real file shares whatever the system: Read and Write move the whole count through
// as many partial system calls as it takes. A platform's file supplies the one call each way
// (ReadSome / WriteSome) and the rest of IFile. Used by one thread at a time, as IFile is.
class TSystemFile : public IFile {
 public:
  // Reads until `count` bytes or the end of the file; the bytes read, or -1 when the first
  // call fails (a later failure returns what was read before it).
  int64_t Read(void* buffer, int64_t count) final;
  // Writes all `count` bytes, or returns -1 (full disk, I/O error, a call that moves nothing).
  int64_t Write(const void* buffer, int64_t count) final;
  std::string ErrorText() const final { return error_text_; }

 protected:
  // Keeps the system's text for the error of the call that just failed.
  void NoteError() { error_text_ = LastErrorText(); }
  // The system's text for the calling thread's last error (errno, GetLastError); a file that
  // cannot tell answers empty.
  virtual std::string LastErrorText() const { return {}; }
  // One system read of at most `count` (> 0) bytes: the bytes read, 0 at the end of the file,
  // or -1 on an error. An interrupted call is retried inside.
  virtual int64_t ReadSome(char* buffer, int64_t count) = 0;
  // One system write of at most `count` (> 0) bytes: the bytes written, or -1 on an error.
  virtual int64_t WriteSome(const char* buffer, int64_t count) = 0;

 private:
  std::string error_text_;
};

}  // namespace runtime
