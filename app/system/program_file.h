#pragma once

#include <functional>
#include <string>

namespace app {

// The program's command-line arguments as the system reports them. Only the program's own file
// is asked for: index 0 is the full path of the running module's file (GetModuleFileNameW,
// /proc/self/exe), any other index gives the empty text. Main thread.
std::string ParamStr(int index);

// The full path of the running program's file: the system's answer (runtime::ModuleFilePath,
// empty when the system cannot tell) unless a test installed another source.
std::string ProgramFileName();

// Installs `source` (empty restores the system's) and returns the previous one. Main thread.
using TProgramFileSource = std::function<std::string()>;
TProgramFileSource SetProgramFileSource(TProgramFileSource source);

}  // namespace app
