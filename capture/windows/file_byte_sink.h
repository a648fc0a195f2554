#pragma once

// A file as a byte sink for TAviFileWriter: made (an existing one replaced) by Create, written
// at positions, closed by Close or the destructor. Used by one thread at a time (its owner's
// lock).

#include <windows.h>

#include <cstdint>
#include <string>

#include "capture/windows/avi_byte_sink.h"

namespace capture::windows {

class TFileByteSink final : public IAviByteSink {
 public:
  TFileByteSink() = default;
  TFileByteSink(const TFileByteSink&) = delete;
  TFileByteSink& operator=(const TFileByteSink&) = delete;
  ~TFileByteSink() override { Close(); }

  // Makes `file_name` (UTF-16) for writing, closing any file open before; S_OK, or the file
  // system's code.
  HRESULT Create(const std::wstring& file_name);
  bool IsOpen() const { return file_ != INVALID_HANDLE_VALUE; }
  // The file system's code for the last failed write (E_FAIL when it gave none).
  HRESULT LastError() const { return last_error_; }
  // Closes the file; false when closing failed (nothing open is no failure).
  bool Close();

  bool WriteAt(std::uint32_t offset, const void* data, std::uint32_t size) override;

 private:
  HANDLE file_ = INVALID_HANDLE_VALUE;
  HRESULT last_error_ = S_OK;
};

}  // namespace capture::windows
