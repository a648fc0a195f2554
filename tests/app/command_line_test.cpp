// The command line's parser: every command, option form and error, one table.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/command_line/command_line.h"

namespace {

using app::TCommand;
using app::TCommandLine;

struct TParseCase {
  const char* label;
  std::vector<std::string> arguments;
  // A parsed line: what it must hold (fields left at their defaults are checked too).
  std::optional<TCommandLine> expected;
  // An error: a part of its one line.
  const char* error = nullptr;
};

void PrintTo(const TParseCase& c, std::ostream* os) {
  *os << c.label;
}

TCommandLine Line(TCommand command) {
  TCommandLine line;
  line.command = command;
  return line;
}

TCommandLine Snap(void (*change)(TCommandLine&)) {
  TCommandLine line = Line(TCommand::Snap);
  change(line);
  return line;
}

void ExpectSame(const TCommandLine& expected, const TCommandLine& actual) {
  EXPECT_EQ(expected.command, actual.command);
  EXPECT_EQ(expected.test_camera, actual.test_camera);
  EXPECT_EQ(expected.camera, actual.camera);
  EXPECT_EQ(expected.width, actual.width);
  EXPECT_EQ(expected.height, actual.height);
  EXPECT_EQ(expected.name, actual.name);
  EXPECT_EQ(expected.output, actual.output);
  EXPECT_EQ(expected.directory, actual.directory);
  EXPECT_EQ(expected.skip, actual.skip);
  EXPECT_DOUBLE_EQ(expected.timeout_seconds, actual.timeout_seconds);
}

class CommandLineTest : public ::testing::TestWithParam<TParseCase> {};

TEST_P(CommandLineTest, Parses) {
  const TParseCase& c = GetParam();
  const app::TParseResult result = app::ParseCommandLine(c.arguments);
  if (c.expected) {
    ASSERT_TRUE(result.command_line) << result.error;
    ExpectSame(*c.expected, *result.command_line);
    EXPECT_TRUE(result.error.empty());
  } else {
    ASSERT_FALSE(result.command_line);
    EXPECT_NE(result.error.find(c.error), std::string::npos) << result.error;
    EXPECT_EQ(result.error.find('\n'), std::string::npos) << "one line: " << result.error;
  }
}

std::string CaseName(const ::testing::TestParamInfo<TParseCase>& p) {
  return p.param.label;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineTest,
    ::testing::Values(
        // The window and the plain commands.
        TParseCase{"nothing", {}, Line(TCommand::Window)},
        TParseCase{"test_camera_alone",
                   {"--test-camera"},
                   [] {
                     TCommandLine l = Line(TCommand::Window);
                     l.test_camera = true;
                     return l;
                   }()},
        TParseCase{"help", {"--help"}, Line(TCommand::Help)},
        TParseCase{"version", {"--version"}, Line(TCommand::Version)},
        TParseCase{"list_cameras_with_test_camera",
                   {"--list-cameras", "--test-camera"},
                   [] {
                     TCommandLine l = Line(TCommand::ListCameras);
                     l.test_camera = true;
                     return l;
                   }()},
        TParseCase{"list_formats_camera",
                   {"--list-formats", "--camera", "Test Camera"},
                   [] {
                     TCommandLine l = Line(TCommand::ListFormats);
                     l.camera = "Test Camera";
                     return l;
                   }()},
        // --snap and its options, both forms.
        TParseCase{"snap_defaults", {"--snap"}, Line(TCommand::Snap)},
        TParseCase{"snap_everything",
                   {"--test-camera", "--snap", "--camera", "2", "--size", "640x480", "--name",
                    "Smith", "--dir", "pictures", "--skip", "0", "--timeout", "2.5"},
                   [] {
                     TCommandLine l = Line(TCommand::Snap);
                     l.test_camera = true;
                     l.camera = "2";
                     l.width = 640;
                     l.height = 480;
                     l.name = "Smith";
                     l.directory = "pictures";
                     l.skip = 0;
                     l.timeout_seconds = 2.5;
                     return l;
                   }()},
        TParseCase{"equals_form",
                   {"--snap", "--camera=Cam = 1", "--size=1920X1080", "--output=a=b.png"},
                   Snap([](TCommandLine& l) {
                     l.camera = "Cam = 1";
                     l.width = 1920;
                     l.height = 1080;
                     l.output = "a=b.png";
                   })},
        TParseCase{"options_before_the_command",
                   {"--name", "A", "--snap"},
                   Snap([](TCommandLine& l) { l.name = "A"; })},
        TParseCase{"empty_name_is_cust", {"--snap", "--name", ""}, Line(TCommand::Snap)},
        TParseCase{"name_with_spaces_and_dots",
                   {"--snap", "--name", " .. Smith."},
                   Snap([](TCommandLine& l) { l.name = " .. Smith."; })},
        TParseCase{"value_that_looks_like_an_option",
                   {"--snap", "--name", "--x"},
                   Snap([](TCommandLine& l) { l.name = "--x"; })},
        // Errors: unknown, stray, missing, twice, together.
        TParseCase{"unknown_option", {"--bogus"}, std::nullopt, "unknown option \"--bogus\""},
        TParseCase{"unknown_short_option", {"-h"}, std::nullopt, "unknown option \"-h\""},
        TParseCase{"stray_argument", {"--snap", "photo"}, std::nullopt, "unexpected argument"},
        TParseCase{"missing_value", {"--snap", "--camera"}, std::nullopt, "--camera needs a value"},
        TParseCase{"value_for_a_flag", {"--snap=1"}, std::nullopt, "--snap takes no value"},
        TParseCase{"twice",
                   {"--snap", "--skip", "1", "--skip", "2"},
                   std::nullopt,
                   "--skip is given twice"},
        TParseCase{
            "two_commands", {"--list-cameras", "--snap"}, std::nullopt, "cannot be given together"},
        TParseCase{"output_and_dir",
                   {"--snap", "--output", "a.bmp", "--dir", "."},
                   std::nullopt,
                   "--output and --dir cannot be given together"},
        TParseCase{"option_without_command",
                   {"--camera", "1"},
                   std::nullopt,
                   "--camera needs --snap or --list-formats"},
        TParseCase{"snap_option_with_list_formats",
                   {"--list-formats", "--skip", "3"},
                   std::nullopt,
                   "--skip does not go with --list-formats"},
        TParseCase{"camera_with_list_cameras",
                   {"--list-cameras", "--camera", "1"},
                   std::nullopt,
                   "--camera does not go with --list-cameras"},
        // Errors: bad values.
        TParseCase{"size_without_x", {"--snap", "--size", "640"}, std::nullopt, "--size needs"},
        TParseCase{"size_zero", {"--snap", "--size", "0x480"}, std::nullopt, "--size needs"},
        TParseCase{"size_negative", {"--snap", "--size", "-640x480"}, std::nullopt, "--size needs"},
        TParseCase{"size_huge", {"--snap", "--size", "99999999x1"}, std::nullopt, "--size needs"},
        TParseCase{"skip_negative", {"--snap", "--skip", "-1"}, std::nullopt, "--skip needs"},
        TParseCase{"skip_text", {"--snap", "--skip", "ten"}, std::nullopt, "--skip needs"},
        TParseCase{"timeout_zero", {"--snap", "--timeout", "0"}, std::nullopt, "--timeout needs"},
        TParseCase{
            "timeout_exponent", {"--snap", "--timeout", "1e3"}, std::nullopt, "--timeout needs"},
        TParseCase{
            "timeout_bare_dot", {"--snap", "--timeout", "1."}, std::nullopt, "--timeout needs"},
        TParseCase{
            "empty_camera", {"--snap", "--camera", ""}, std::nullopt, "--camera needs a name"},
        TParseCase{
            "empty_output", {"--snap", "--output="}, std::nullopt, "--output needs a file name"},
        TParseCase{"empty_dir", {"--snap", "--dir", ""}, std::nullopt, "--dir needs"},
        // A name must not choose the directory.
        TParseCase{"name_with_slash",
                   {"--snap", "--name", "../etc/x"},
                   std::nullopt,
                   "--name must not hold a path separator"},
        TParseCase{"name_with_backslash",
                   {"--snap", "--name", "..\\x"},
                   std::nullopt,
                   "--name must not hold a path separator"}),
    CaseName);

#ifdef _WIN32
// A drive or stream name ("C:x", "a:stream") would leave the directory too.
INSTANTIATE_TEST_SUITE_P(Windows, CommandLineTest,
                         ::testing::Values(TParseCase{"name_with_drive",
                                                      {"--snap", "--name", "C:x"},
                                                      std::nullopt,
                                                      "--name must not hold a path separator"}),
                         CaseName);
#endif

TEST(CommandLineUsageTest, NamesEveryOptionAndExitCode) {
  const std::string usage = app::UsageText();
  for (const char* option :
       {"--help", "--version", "--list-cameras", "--list-formats", "--snap", "--camera", "--size",
        "--name", "--output", "--dir", "--skip", "--timeout", "--test-camera"})
    EXPECT_NE(usage.find(option), std::string::npos) << option;
  EXPECT_NE(usage.find("3 no such camera"), std::string::npos);
  EXPECT_NE(usage.find("6 the save failed"), std::string::npos);
}

}  // namespace
