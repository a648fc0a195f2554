#include <windows.h>

#include <string>
#include <vector>

#include "runtime/module_file.h"
#include "runtime/windows/wide_text.h"

namespace runtime {

std::string ModuleFilePath() {
  // The whole path, also beyond MAX_PATH: a cut path would name another directory.
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD length =
        ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0)
      return {};
    if (length < buffer.size())
      return Utf16ToUtf8(std::wstring_view(buffer.data(), length));
    buffer.resize(buffer.size() * 2);  // truncated: try a larger buffer
  }
}

}  // namespace runtime
