#pragma once

#include <windows.h>

namespace runtime {

// Loads a library of Windows itself (`name` such as L"winmm.dll") from the system folder only:
// never from the program's folder, the current directory or PATH, where another file of that
// name could stand in for it. Null when it cannot be loaded (GetLastError says why). A library
// loaded this way stays loaded until the process releases it with FreeLibrary. Any thread.
HMODULE LoadSystemLibrary(const wchar_t* name);

}  // namespace runtime
