#pragma once

#include <string>
#include <vector>

namespace runtime {

// True when the command line `line` (as GetCommandLineW has it) holds an argument after the
// program's name, split as the system's CommandLineToArgvW splits it: a name in quotes runs to
// the next quote, another one to the first space or tab, and whatever follows the spaces and
// tabs after it is an argument.
bool CommandLineHasArguments(const wchar_t* line);

// The process's arguments after the program's name, in UTF-8, split by the system's
// CommandLineToArgvW. The shell library that has it is loaded (from the system folder) only
// when there are arguments: a start from the menu or the desktop has none and pays for no
// library it would not use otherwise. Any thread.
std::vector<std::string> ProcessArguments();

}  // namespace runtime
