#pragma once

#include <string>

namespace runtime {

// The running program's own file, asked of the system in one place. Any thread.

// The full path of the running program's file; empty when the system cannot tell
// (seam: runtime/windows, runtime/linux).
std::string ModuleFilePath();

// The program file's name without directory; "unknown" when the system cannot tell.
std::string ModuleFileName();

}  // namespace runtime
