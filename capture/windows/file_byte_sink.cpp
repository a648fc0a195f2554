#include "capture/windows/file_byte_sink.h"

namespace capture::windows {

namespace {

HRESULT LastSystemError() {
  const HRESULT hr = HRESULT_FROM_WIN32(GetLastError());
  return FAILED(hr) ? hr : E_FAIL;
}

}  // namespace

HRESULT TFileByteSink::Create(const std::wstring& file_name) {
  Close();
  file_ = CreateFileW(file_name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                      FILE_ATTRIBUTE_NORMAL, nullptr);
  last_error_ = file_ == INVALID_HANDLE_VALUE ? LastSystemError() : S_OK;
  return last_error_;
}

bool TFileByteSink::Close() {
  if (file_ == INVALID_HANDLE_VALUE)
    return true;
  const bool closed = CloseHandle(file_);
  file_ = INVALID_HANDLE_VALUE;
  return closed;
}

bool TFileByteSink::WriteAt(std::uint32_t offset, const void* data, std::uint32_t size) {
  LARGE_INTEGER at{};
  at.QuadPart = offset;
  DWORD written = 0;
  if (SetFilePointerEx(file_, at, nullptr, FILE_BEGIN) &&
      WriteFile(file_, data, size, &written, nullptr) && written == size)
    return true;
  last_error_ = LastSystemError();
  return false;
}

}  // namespace capture::windows
