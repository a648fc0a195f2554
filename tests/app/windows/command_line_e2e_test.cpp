// The built camera-snapshot.exe's command line under Wine, end to end: each command and each
// exit code, the output on the standard handles the caller passed (files here, as a script's
// redirection gives), also when started through cmd /c, with the virtual test cameras and
// their fault cameras (busy, silent).
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "app/support/command_line_e2e_fixture.h"
#include "app/version.h"
#include "runtime/windows/wide_text.h"
#include "support/file_contents.h"

namespace app_test {
namespace {

namespace fs = std::filesystem;

// The program beside the tests' build: <build>/app/camera-snapshot.exe (with the virtual
// camera's DLL beside it).
fs::path ProgramFile() {
  wchar_t self[MAX_PATH * 4] = {};
  GetModuleFileNameW(nullptr, self, MAX_PATH * 4);
  return fs::path(self).parent_path().parent_path().parent_path().parent_path() / "app" /
         "camera-snapshot.exe";
}

// An inheritable handle on a new file for a child's standard stream.
HANDLE StreamFile(const fs::path& path) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  return CreateFileW(path.wstring().c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                     &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Quotes an argument for CommandLineToArgvW.
std::wstring Quote(const std::wstring& argument) {
  std::wstring quoted = L"\"";
  std::size_t slashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++slashes;
      continue;
    }
    quoted.append(c == L'"' ? slashes * 2 + 1 : slashes, L'\\');
    slashes = 0;
    quoted += c;
  }
  quoted.append(slashes * 2, L'\\');
  return quoted + L"\"";
}

// Runs `command_line` (the program is its first word) with its standard output and error in
// files of `scratch`; waits at most two minutes.
TRunResult RunCommandLine(const std::wstring& application, std::wstring command_line,
                          const fs::path& scratch) {
  const fs::path out = scratch / "stdout.txt";
  const fs::path err = scratch / "stderr.txt";
  TRunResult result;
  HANDLE out_file = StreamFile(out);
  HANDLE err_file = StreamFile(err);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = out_file;
  startup.hStdError = err_file;
  PROCESS_INFORMATION process{};
  if (CreateProcessW(application.empty() ? nullptr : application.c_str(), command_line.data(),
                     nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
    DWORD exit_code = 0;
    if (WaitForSingleObject(process.hProcess, 120000) == WAIT_OBJECT_0 &&
        GetExitCodeProcess(process.hProcess, &exit_code))
      result.exit_code = exit_code;
    else
      TerminateProcess(process.hProcess, 99);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  CloseHandle(out_file);
  CloseHandle(err_file);
  result.out = testsupport::ReadAll(out);
  result.err = testsupport::ReadAll(err);
  return result;
}

}  // namespace

TRunResult RunProgram(const std::vector<std::string>& arguments, const fs::path& scratch) {
  std::wstring line = Quote(ProgramFile().wstring());
  for (const std::string& argument : arguments)
    line += L" " + Quote(runtime::Utf8ToUtf16(argument));
  return RunCommandLine(ProgramFile().wstring(), line, scratch);
}

namespace {

TEST_P(CommandLineFailureTest, OneLineOnStandardErrorItsExitCodeAndNoFile) {
  ExpectFailure(RunProgram(InPictures(GetParam().arguments), scratch_.Path()));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineFailureTest,
    ::testing::Values(
        TFailureCase{"unknown_option", {"--bogus"}, 2, "unknown option \"--bogus\""},
        TFailureCase{"name_leaving_the_directory",
                     {"--test-camera", "--snap", "--dir", "{dir}", "--name", "..\\x"},
                     2,
                     "path separator"},
        TFailureCase{"no_such_camera",
                     {"--test-camera", "--snap", "--camera", "No Such Camera", "--dir", "{dir}"},
                     3,
                     "no camera \"No Such Camera\""},
        TFailureCase{
            "busy_camera",
            {"--test-camera", "--snap", "--camera", "Virtual Camera (busy)", "--dir", "{dir}"},
            4,
            "\"Virtual Camera (busy)\" did not start: The camera could not start"},
        TFailureCase{"silent_camera",
                     {"--test-camera", "--snap", "--camera", "Virtual Camera (silent)", "--dir",
                      "{dir}", "--timeout", "1"},
                     5,
                     "no frame from the camera \"Virtual Camera (silent)\" within 1 s"},
        TFailureCase{"missing_directory",
                     {"--test-camera", "--snap", "--camera", "Virtual Camera", "--skip", "0",
                      "--output", "{dir}\\missing\\picture.bmp"},
                     6,
                     "the picture could not be saved"}),
    [](const ::testing::TestParamInfo<TFailureCase>& p) { return p.param.label; });

TEST_F(CommandLineE2eTest, VersionAndListsGoToTheCallersStandardOutput) {
  const TRunResult version = RunProgram({"--version"}, scratch_.Path());
  EXPECT_EQ(version.exit_code, 0);
  EXPECT_EQ(version.out, "camera-snapshot " CAMSNAP_VERSION_TEXT "\n");
  const TRunResult cameras = RunProgram({"--test-camera", "--list-cameras"}, scratch_.Path());
  EXPECT_EQ(cameras.exit_code, 0) << cameras.err;
  // The prefix's own cameras first (other tests may register some meanwhile), numbered from 0,
  // then the test cameras.
  std::vector<std::string> lines;
  std::size_t at = 0;
  for (std::size_t end; (end = cameras.out.find('\n', at)) != std::string::npos; at = end + 1)
    lines.push_back(cameras.out.substr(at, end - at));
  EXPECT_EQ(at, cameras.out.size()) << "every line ends with a line break";
  for (std::size_t i = 0; i < lines.size(); ++i)
    EXPECT_TRUE(std::regex_match(lines[i], std::regex(std::to_string(i) + "\t[^\t]+\t[^\t]*")))
        << lines[i];
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"Virtual Camera", "virtual-camera:1"},
      {"Virtual Camera (YUY2)", "virtual-camera:2"},
      {"Virtual Camera (busy)", "virtual-camera:busy"},
      {"Virtual Camera (silent)", "virtual-camera:silent"},
      {"Virtual Camera (Full HD 60)", "virtual-camera:full-hd-60"},
      {"Virtual Camera (4K)", "virtual-camera:4k"}};
  ASSERT_GE(lines.size(), expected.size());
  const std::vector<std::string> test_cameras(
      lines.end() - static_cast<std::ptrdiff_t>(expected.size()), lines.end());
  for (std::size_t i = 0; i < expected.size(); ++i)
    EXPECT_TRUE(test_cameras[i].ends_with("\t" + expected[i].first + "\t" + expected[i].second))
        << test_cameras[i];
  const TRunResult formats = RunProgram(
      {"--test-camera", "--list-formats", "--camera", "Virtual Camera (YUY2)"}, scratch_.Path());
  EXPECT_EQ(formats.exit_code, 0) << formats.err;
  EXPECT_EQ(formats.out, "1280x720 15 fps YUY2\n");
}

TEST_F(CommandLineE2eTest, SnapSavesWithTheWindowsRuleAndPrintsThePath) {
  const TRunResult result = RunProgram({"--test-camera", "--snap", "--camera", "virtual camera",
                                        "--dir", Pictures(), "--name", "Smith", "--skip", "2"},
                                       scratch_.Path());
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.err, "");
  ASSERT_TRUE(std::regex_match(result.out, std::regex(".*\\\\Smith" + kStampPattern + "\\.bmp\n")))
      << result.out;
  const std::string path = result.out.substr(0, result.out.size() - 1);
  EXPECT_EQ(fs::path(path).parent_path(), pictures_.Path());
  const std::string bmp = testsupport::ReadAll(path);
  ASSERT_GE(bmp.size(), 54u);
  EXPECT_EQ(bmp.substr(0, 2), "BM");
  EXPECT_EQ(Le32(bmp, 18), 640u);
  EXPECT_EQ(Le32(bmp, 22), 480u);

  // To a file in the format its extension names, at the camera's one offered size.
  const std::string png = Pictures() + "\\small.png";
  const TRunResult to_png =
      RunProgram({"--test-camera", "--snap", "--camera", "Virtual Camera (YUY2)", "--size",
                  "100x100", "--skip", "0", "--output", png},
                 scratch_.Path());
  ASSERT_EQ(to_png.exit_code, 0) << to_png.err;
  EXPECT_EQ(to_png.out, png + "\n");
  EXPECT_EQ(testsupport::ReadAll(png).substr(1, 3), "PNG");
}

// A file system that refuses the picture half-way (full) or at once (read-only), from the test
// script's mounts (drive Z: is the machine's root): the save fails, nothing is left and an
// existing file keeps its content.
TEST_F(CommandLineE2eTest, AFullOrReadOnlyFileSystemFailsTheSaveAndLeavesNoFile) {
  const std::vector<TRefusingDir> dirs = RefusingDirs();
  if (dirs.empty())
    GTEST_SKIP() << kNoRefusingDirs;
  for (const auto& [variable, unix_dir] : dirs) {
    SCOPED_TRACE(variable);
    std::string drive_z = "Z:" + unix_dir;
    for (char& c : drive_z) {
      if (c == '/')
        c = '\\';
    }
    const std::string dir = PlaceIn(variable, drive_z);
    // 1280 x 720 is far more than the full disk's 64 KiB.
    ExpectSaveRefused(dir, {"--test-camera", "--snap", "--camera", "Virtual Camera (YUY2)",
                            "--skip", "0", "--dir", dir});
  }
}

// Started through cmd /c, as a batch file or another program's shell call does: the exit code
// and the output reach the caller, from the windows program and from its console twin.
TEST_F(CommandLineE2eTest, ThroughCmdTheExitCodeAndTheOutputReachTheCaller) {
  wchar_t system[MAX_PATH] = {};
  GetSystemDirectoryW(system, MAX_PATH);
  const std::wstring cmd = std::wstring(system) + L"\\cmd.exe";
  const std::wstring program = Quote(ProgramFile().wstring());
  const TRunResult missing = RunCommandLine(
      cmd, L"cmd.exe /c \"" + program + L" --test-camera --snap --camera nope\"", scratch_.Path());
  EXPECT_EQ(missing.exit_code, 3) << missing.err;
  EXPECT_NE(missing.err.find("no camera \"nope\""), std::string::npos) << missing.err;
  const TRunResult version =
      RunCommandLine(cmd, L"cmd.exe /c \"" + program + L" --version\"", scratch_.Path());
  EXPECT_EQ(version.exit_code, 0);
  EXPECT_EQ(version.out, "camera-snapshot " CAMSNAP_VERSION_TEXT "\n");

  // Typed without its extension, the name finds the console program camera-snapshot.com, which
  // a console and PowerShell wait for.
  const fs::path console_program = ProgramFile().replace_extension(".com");
  ASSERT_TRUE(fs::exists(console_program));
  const std::wstring in_its_folder =
      L"cmd.exe /c \"cd /d " + Quote(ProgramFile().parent_path().wstring()) + L" && ";
  const TRunResult bare =
      RunCommandLine(cmd, in_its_folder + L"camera-snapshot --test-camera --snap --camera nope\"",
                     scratch_.Path());
  EXPECT_EQ(bare.exit_code, 3) << bare.err;
  EXPECT_NE(bare.err.find("no camera \"nope\""), std::string::npos) << bare.err;
  const TRunResult listed = RunCommandLine(
      console_program.wstring(),
      Quote(console_program.wstring()) + L" --test-camera --list-cameras", scratch_.Path());
  EXPECT_EQ(listed.exit_code, 0) << listed.err;
  EXPECT_NE(listed.out.find("\tVirtual Camera (silent)\tvirtual-camera:silent\n"),
            std::string::npos)
      << listed.out;
}

}  // namespace
}  // namespace app_test
