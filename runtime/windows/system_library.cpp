#include "runtime/windows/system_library.h"

#include <string>

namespace runtime {

HMODULE LoadSystemLibrary(const wchar_t* name) {
  if (HMODULE library = LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32))
    return library;
  // A system without the search flags (Windows 7 before its loader update) refuses the flag:
  // the same file by its full path in the system folder.
  if (GetLastError() != ERROR_INVALID_PARAMETER)
    return nullptr;
  std::wstring path(MAX_PATH, L'\0');
  const UINT length = GetSystemDirectoryW(path.data(), static_cast<UINT>(path.size()));
  if (length == 0 || length >= path.size())
    return nullptr;
  path.resize(length);
  path += L'\\';
  path += name;
  return LoadLibraryW(path.c_str());
}

}  // namespace runtime
