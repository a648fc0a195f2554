#include <windows.h>

#include <string>
#include <vector>

#include "runtime/error_reporting.h"

namespace runtime {

std::string ModuleFileName() {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD length =
        ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0)
      return "unknown";
    if (length < buffer.size()) {
      buffer.resize(length);
      break;
    }
    buffer.resize(buffer.size() * 2);  // truncated: try a larger buffer
  }
  std::wstring path(buffer.begin(), buffer.end());
  const std::size_t slash = path.find_last_of(L"\\/");
  if (slash != std::wstring::npos)
    path = path.substr(slash + 1);
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, path.data(), static_cast<int>(path.size()),
                                         nullptr, 0, nullptr, nullptr);
  if (size <= 0)
    return "unknown";
  std::string result(static_cast<std::size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, path.data(), static_cast<int>(path.size()), result.data(), size,
                        nullptr, nullptr);
  return result;
}

}  // namespace runtime
