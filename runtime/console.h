#pragma once

#include <string_view>

namespace runtime {

// The standard streams of a command-line run. Main thread.
//
// Writes `text` (UTF-8) as it is and flushes it. On Windows a console receives it as UTF-16
// (WriteConsoleW, so names outside the console's code page survive), a file or pipe the UTF-8
// bytes (runtime/windows, runtime/posix).
void WriteStandardOutput(std::string_view text);
void WriteStandardError(std::string_view text);

// Windows: the program is a windows-subsystem one, which the system gives no console. Standard
// handles the caller passed (a pipe, a file; Wine passes its own) are kept; missing ones are
// taken from the console of the process that started this one (AttachConsole of the parent),
// when it has one. Call before the first write. Elsewhere nothing to do.
void UseCallersConsole();

}  // namespace runtime
