#include "runtime/windows/command_line_win.h"

#include <windows.h>

#include "runtime/windows/system_library.h"
#include "runtime/windows/wide_text.h"

namespace runtime {

namespace {

bool Blank(wchar_t c) {
  return c == L' ' || c == L'\t';
}

}  // namespace

bool CommandLineHasArguments(const wchar_t* line) {
  if (line == nullptr)
    return false;
  const wchar_t* p = line;
  if (*p == L'"') {
    ++p;
    while (*p != L'\0' && *p != L'"')
      ++p;
    if (*p == L'"')
      ++p;
  } else {
    while (*p != L'\0' && !Blank(*p))
      ++p;
  }
  while (Blank(*p))
    ++p;
  return *p != L'\0';
}

std::vector<std::string> ProcessArguments() {
  std::vector<std::string> arguments;
  const wchar_t* line = GetCommandLineW();
  if (!CommandLineHasArguments(line))
    return arguments;
  using TCommandLineToArgvW = LPWSTR*(WINAPI*)(LPCWSTR, int*);
  HMODULE shell = LoadSystemLibrary(L"shell32.dll");
  const auto split =
      shell == nullptr ? nullptr
                       : reinterpret_cast<TCommandLineToArgvW>(
                             reinterpret_cast<void*>(GetProcAddress(shell, "CommandLineToArgvW")));
  int count = 0;
  if (LPWSTR* wide = split != nullptr ? split(line, &count) : nullptr) {
    for (int i = 1; i < count; ++i)
      arguments.push_back(Utf16ToUtf8(wide[i]));
    LocalFree(wide);
  }
  return arguments;
}

}  // namespace runtime
