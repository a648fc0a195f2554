#pragma once

#include <functional>
#include <string_view>

#include "app/command_line/command_line.h"

namespace app {

// Where the command line's texts go: standard output (results) and standard error (one line
// per failure); a test may capture them instead.
struct TConsoleStreams {
  std::function<void(std::string_view)> out;
  std::function<void(std::string_view)> err;
};

// Runs --list-cameras, --list-formats or --snap against the process's capture device registry
// and returns the exit code (TExitCode). Main thread, inside the program's start-up: a
// platform (the console one, which touches no window system) whose loop serves the main-thread
// calls the capture back ends make, Application initialised, the codecs registered. Never
// raises: an unexpected error is one line on `streams.err` and kExitFailure.
//
// --snap starts the camera through the same back end as the window (its start format the
// offered one nearest --size, if given), lets --skip frames pass, copies the next one and
// stops the camera, then saves the copy with the window's rule (SnapshotFileName in the save
// location or --dir) or to --output with the codec its extension names, through the codecs'
// safe save, so no partial file is left.
int RunCommand(const TCommandLine& line, const TConsoleStreams& streams);

}  // namespace app
