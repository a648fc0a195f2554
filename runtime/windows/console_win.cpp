#include <windows.h>

#include <string>

#include "runtime/console.h"
#include "runtime/windows/wide_text.h"

namespace runtime {

namespace {

bool Usable(HANDLE handle) {
  return handle != nullptr && handle != INVALID_HANDLE_VALUE &&
         GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

void Write(DWORD which, std::string_view text) {
  const HANDLE handle = GetStdHandle(which);
  if (!Usable(handle) || text.empty())
    return;
  DWORD mode = 0;
  if (GetConsoleMode(handle, &mode)) {
    const std::wstring wide = Utf8ToUtf16(text);
    DWORD written = 0;
    WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
    return;
  }
  while (!text.empty()) {
    DWORD written = 0;
    if (!WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) ||
        written == 0)
      return;  // a closed stream: nothing else can be told
    text.remove_prefix(written);
  }
}

// The parent's console for a stream the caller did not pass.
void TakeFromConsole(DWORD which) {
  if (Usable(GetStdHandle(which)))
    return;
  const HANDLE console =
      CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  // Kept for the rest of the process as its standard handle.
  if (console != INVALID_HANDLE_VALUE)
    SetStdHandle(which, console);
}

}  // namespace

void WriteStandardOutput(std::string_view text) {
  Write(STD_OUTPUT_HANDLE, text);
}

void WriteStandardError(std::string_view text) {
  Write(STD_ERROR_HANDLE, text);
}

void UseCallersConsole() {
  // Measured under Wine: a program started from a shell or from cmd /c has its standard
  // handles already (pipes or files), and AttachConsole fails there. On Windows a
  // windows-subsystem program started from a console has none.
  if (Usable(GetStdHandle(STD_OUTPUT_HANDLE)) && Usable(GetStdHandle(STD_ERROR_HANDLE)))
    return;
  if (!AttachConsole(ATTACH_PARENT_PROCESS))
    return;
  TakeFromConsole(STD_OUTPUT_HANDLE);
  TakeFromConsole(STD_ERROR_HANDLE);
}

}  // namespace runtime
