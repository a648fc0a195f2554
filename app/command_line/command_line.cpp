#include "app/command_line/command_line.h"

#include <array>
#include <string_view>

namespace app {

namespace {

// Which commands an option belongs to.
enum TTakenBy : unsigned {
  kByAll = 0x3F,
  kBySnap = 1u << static_cast<unsigned>(TCommand::Snap),
  kByFormats = 1u << static_cast<unsigned>(TCommand::ListFormats),
};

struct TOption {
  std::string_view name;
  bool takes_value;
  std::optional<TCommand> command;  // set for a command's own option
  unsigned taken_by;
};

constexpr std::array kOptions{
    TOption{"--help", false, TCommand::Help, kByAll},
    TOption{"--version", false, TCommand::Version, kByAll},
    TOption{"--list-cameras", false, TCommand::ListCameras, kByAll},
    TOption{"--list-formats", false, TCommand::ListFormats, kByAll},
    TOption{"--snap", false, TCommand::Snap, kByAll},
    TOption{"--test-camera", false, std::nullopt, kByAll},
    TOption{"--camera", true, std::nullopt, kBySnap | kByFormats},
    TOption{"--size", true, std::nullopt, kBySnap},
    TOption{"--name", true, std::nullopt, kBySnap},
    TOption{"--output", true, std::nullopt, kBySnap},
    TOption{"--dir", true, std::nullopt, kBySnap},
    TOption{"--skip", true, std::nullopt, kBySnap},
    TOption{"--timeout", true, std::nullopt, kBySnap},
};

const TOption* FindOption(std::string_view name) {
  for (const TOption& option : kOptions) {
    if (option.name == name)
      return &option;
  }
  return nullptr;
}

// A decimal number of at most `max` without sign; nullopt for anything else.
std::optional<std::int64_t> Whole(std::string_view text, std::int64_t max) {
  if (text.empty() || text.size() > 9)
    return std::nullopt;
  std::int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9')
      return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value <= max ? std::optional<std::int64_t>(value) : std::nullopt;
}

// "12", "0.5", "2.25": digits with an optional fraction (no sign, no exponent, no locale).
std::optional<double> Seconds(std::string_view text) {
  const std::size_t dot = text.find('.');
  const std::optional<std::int64_t> whole = Whole(text.substr(0, dot), 86400);
  if (!whole)
    return std::nullopt;
  double value = static_cast<double>(*whole);
  if (dot != std::string_view::npos) {
    const std::string_view fraction = text.substr(dot + 1);
    if (fraction.empty() || fraction.size() > 6 || !Whole(fraction, 999999))
      return std::nullopt;
    double scale = 0.1;
    for (char c : fraction) {
      value += (c - '0') * scale;
      scale /= 10;
    }
  }
  return value;
}

// Characters that would let a name reach another directory. The window takes its typed name
// into the path as it is (a name with a separator saves into that subdirectory); a name given
// to the command line comes from a script's input and must not choose the directory.
#ifdef _WIN32
constexpr std::string_view kNotInName = "/\\:";
#else
constexpr std::string_view kNotInName = "/\\";
#endif

std::string Quoted(std::string_view text) {
  return "\"" + std::string(text) + "\"";
}

}  // namespace

TParseResult ParseCommandLine(const std::vector<std::string>& arguments) {
  TCommandLine line;
  std::optional<std::string_view> command_option;
  std::vector<std::string_view> given;
  std::vector<const TOption*> options_given;
  auto fail = [](std::string error) { return TParseResult{std::nullopt, std::move(error)}; };

  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    std::string_view name = argument;
    std::optional<std::string_view> value;
    if (argument.starts_with("--")) {
      const std::size_t equals = argument.find('=');
      if (equals != std::string_view::npos) {
        name = argument.substr(0, equals);
        value = argument.substr(equals + 1);
      }
    }
    const TOption* option = FindOption(name);
    if (option == nullptr) {
      if (!argument.starts_with("-"))
        return fail("unexpected argument " + Quoted(argument) + " (see --help)");
      return fail("unknown option " + Quoted(name) + " (see --help)");
    }
    for (std::string_view seen : given) {
      if (seen == option->name)
        return fail(std::string(option->name) + " is given twice");
    }
    given.push_back(option->name);
    options_given.push_back(option);
    if (!option->takes_value && value)
      return fail(std::string(option->name) + " takes no value");
    if (option->takes_value && !value) {
      if (i + 1 >= arguments.size())
        return fail(std::string(option->name) + " needs a value");
      value = arguments[++i];
    }
    if (option->command) {
      if (command_option)
        return fail(std::string(*command_option) + " and " + std::string(option->name) +
                    " cannot be given together");
      command_option = option->name;
      line.command = *option->command;
      continue;
    }
    if (name == "--test-camera") {
      line.test_camera = true;
    } else if (name == "--camera") {
      if (value->empty())
        return fail("--camera needs a name or an index");
      line.camera = std::string(*value);
    } else if (name == "--size") {
      const std::size_t x = value->find_first_of("xX");
      const auto width =
          x == std::string_view::npos ? std::nullopt : Whole(value->substr(0, x), 65535);
      const auto height =
          x == std::string_view::npos ? std::nullopt : Whole(value->substr(x + 1), 65535);
      if (!width || !height || *width == 0 || *height == 0)
        return fail("--size needs WIDTHxHEIGHT, e.g. 640x480, not " + Quoted(*value));
      line.width = static_cast<std::int32_t>(*width);
      line.height = static_cast<std::int32_t>(*height);
    } else if (name == "--name") {
      if (value->find_first_of(kNotInName) != std::string_view::npos)
        return fail("--name must not hold a path separator: " + Quoted(*value));
      line.name = std::string(*value);
    } else if (name == "--output") {
      if (value->empty())
        return fail("--output needs a file name");
      line.output = std::string(*value);
    } else if (name == "--dir") {
      if (value->empty())
        return fail("--dir needs a directory");
      line.directory = std::string(*value);
    } else if (name == "--skip") {
      const auto skip = Whole(*value, 100000);
      if (!skip)
        return fail("--skip needs a number of frames (0-100000), not " + Quoted(*value));
      line.skip = static_cast<int>(*skip);
    } else if (name == "--timeout") {
      const auto seconds = Seconds(*value);
      if (!seconds || *seconds <= 0)
        return fail("--timeout needs seconds above 0 (up to 86400), not " + Quoted(*value));
      line.timeout_seconds = *seconds;
    }
  }

  // Each option must belong to the command given.
  const unsigned command_bit = 1u << static_cast<unsigned>(line.command);
  for (const TOption* option : options_given) {
    if (option->command || (option->taken_by & command_bit) != 0)
      continue;
    if (line.command == TCommand::Window)
      return fail(std::string(option->name) + " needs --snap" +
                  ((option->taken_by & kByFormats) != 0 ? " or --list-formats" : ""));
    return fail(std::string(option->name) + " does not go with " + std::string(*command_option));
  }
  if (line.output && line.directory)
    return fail("--output and --dir cannot be given together");
  return TParseResult{line, {}};
}

std::string UsageText() {
  return "Usage: camera-snapshot [--test-camera] [COMMAND [OPTIONS]]\n"
         "\n"
         "Without a command the camera window opens.\n"
         "\n"
         "Commands:\n"
         "  --help              this text\n"
         "  --version           the program's version\n"
         "  --list-cameras      one line per camera: index, name and unique id, tab-separated\n"
         "  --list-formats      the sizes and rates a camera offers, one per line\n"
         "                      (--camera NAME|INDEX; the default camera without it)\n"
         "  --snap              take one picture and print the path of the file written\n"
         "\n"
         "Options of --snap:\n"
         "  --camera NAME|INDEX the camera (default: the default camera); an index as\n"
         "                      --list-cameras numbers them, a name ignoring case\n"
         "  --size WxH          the camera's offered format nearest to that size\n"
         "                      (default: the camera's own, as in the window)\n"
         "  --name TEXT         the file's name before its time stamp (default: Cust);\n"
         "                      no path separators\n"
         "  --output FILE       write FILE instead, coded as its extension says\n"
         "                      (.bmp, .png, .jpg, .tif, ...)\n"
         "  --dir DIR           write into DIR (default: where the window saves)\n"
         "  --skip N            let N frames pass first, for the exposure to settle\n"
         "                      (default: " +
         std::to_string(kDefaultSkipFrames) +
         ")\n"
         "  --timeout S         give up when no frame has come S seconds after the start\n"
         "                      (default: " +
         std::to_string(static_cast<int>(kDefaultTimeoutSeconds)) +
         ")\n"
         "\n"
         "  --test-camera       add the test cameras first (with any command)\n"
         "\n"
         "Exit codes: 0 done, 1 other error, 2 bad command line, 3 no such camera,\n"
         "4 the camera did not start, 5 no frame within the time-out, 6 the save failed.\n";
}

}  // namespace app
