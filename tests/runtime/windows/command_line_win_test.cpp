// The test for arguments on a command line, against the system's own splitter: whenever the
// system finds an argument after the program's name, so must the test (else the arguments would
// be lost without the splitter being asked), and it must not find one where the system finds
// none (else a plain start would load the shell library for nothing).
#include "runtime/windows/command_line_win.h"

#include <windows.h>
// clang-format off
#include <shellapi.h>
// clang-format on

#include <gtest/gtest.h>

namespace {

struct TLineCase {
  const wchar_t* line;
  bool has_arguments;
};

const TLineCase kLines[] = {
    {L"camera-snapshot.exe", false},
    {L"camera-snapshot.exe ", false},
    {L"camera-snapshot.exe \t ", false},
    {L"\"C:\\Program Files\\Camera snapshot\\camera-snapshot.exe\"", false},
    {L"\"C:\\Program Files\\Camera snapshot\\camera-snapshot.exe\"  ", false},
    {L"\"C:\\Program Files\\Camera snapshot\\camera-snapshot.exe\" --test-camera", true},
    {L"\"C:\\Program Files\\Camera snapshot\\camera-snapshot.exe\"--version", true},
    {L"camera-snapshot.exe --list-cameras", true},
    {L"camera-snapshot.exe\t--help", true},
    {L"camera-snapshot.exe \"\"", true},  // one empty argument
    {L"\"unclosed name with spaces", false},
    {L"C:\\a\"b c\"d.exe", true},  // a quote inside an unquoted name does not join the words
    {L"\"\" --snap", true},
};

class CommandLineTest : public ::testing::TestWithParam<TLineCase> {};

TEST_P(CommandLineTest, FindsArgumentsWhereTheSystemSplitterFindsThem) {
  const TLineCase& c = GetParam();
  int count = 0;
  LPWSTR* split = CommandLineToArgvW(c.line, &count);
  ASSERT_NE(split, nullptr);
  LocalFree(split);
  EXPECT_EQ(count > 1, c.has_arguments) << "the table disagrees with the system";
  EXPECT_EQ(runtime::CommandLineHasArguments(c.line), c.has_arguments);
}

INSTANTIATE_TEST_SUITE_P(Lines, CommandLineTest, ::testing::ValuesIn(kLines));

TEST(CommandLineTest, ThisTestsOwnStartHasNoArgumentsUnlessCTestGaveSome) {
  int count = 0;
  LPWSTR* split = CommandLineToArgvW(GetCommandLineW(), &count);
  ASSERT_NE(split, nullptr);
  LocalFree(split);
  EXPECT_EQ(runtime::ProcessArguments().size(), static_cast<std::size_t>(count - 1));
}

}  // namespace
