#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace app {

// What the program was asked to do on its command line.
enum class TCommand : std::uint8_t {
  Window,       // no command: the camera window
  Help,         // --help
  Version,      // --version
  ListCameras,  // --list-cameras
  ListFormats,  // --list-formats
  Snap,         // --snap
};

// The program's exit codes.
enum TExitCode : int {
  kExitOk = 0,
  kExitFailure = 1,       // anything else that went wrong (an error of the program itself)
  kExitUsage = 2,         // an unknown option, a missing or bad value
  kExitNoSuchCamera = 3,  // --camera names no video input device (or there is none)
  kExitNotStarted = 4,    // the camera did not start (in use, unplugged, refused the format)
  kExitNoFrame = 5,       // no frame within the time-out
  kExitSaveFailed = 6,    // the picture could not be saved
};

// Frames let pass before the one saved, unless --skip says otherwise. A camera's automatic
// exposure and white balance settle over its first frames: users of command-line capture tools
// most often report dark or washed-out first pictures, and the usual advice is to skip 10 to 20
// frames; a typical webcam at 30 frames per second settles within about half a second. (No
// camera is at hand on the build machines to measure; the test cameras send exact frames from
// the first.) 20 frames: two thirds of a second at 30 per second.
inline constexpr int kDefaultSkipFrames = 20;
// Seconds from the camera's start until the saved frame must have come, unless --timeout says.
inline constexpr double kDefaultTimeoutSeconds = 10;

// The parsed command line. Option values are kept as given (UTF-8); checks that need the
// system (does the camera or directory exist) come later.
struct TCommandLine {
  TCommand command = TCommand::Window;
  bool test_camera = false;           // --test-camera
  std::optional<std::string> camera;  // --camera NAME|INDEX
  std::optional<std::int32_t> width;  // --size WxH
  std::optional<std::int32_t> height;
  std::string name;                                 // --name TEXT (empty: "Cust")
  std::optional<std::string> output;                // --output FILE
  std::optional<std::string> directory;             // --dir DIR
  int skip = kDefaultSkipFrames;                    // --skip N
  double timeout_seconds = kDefaultTimeoutSeconds;  // --timeout S
};

// The outcome of parsing: the command line, or the one-line reason it is wrong.
struct TParseResult {
  std::optional<TCommandLine> command_line;
  std::string error;  // set when command_line is empty
};

// Parses the arguments after the program's name. Options may be given as "--opt VALUE" or
// "--opt=VALUE". At most one command (--help, --version, --list-cameras, --list-formats,
// --snap); without one only --test-camera may be given (the window). Errors: an unknown option
// or stray argument, a missing value, an option given twice, a bad number or size, an option
// that its command does not take, --output with --dir, a --name that holds a path separator (a
// name must not choose the directory), an empty --output or --dir.
TParseResult ParseCommandLine(const std::vector<std::string>& arguments);

// The usage text --help prints.
std::string UsageText();

}  // namespace app
