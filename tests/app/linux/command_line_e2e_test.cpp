// The built program's command line, end to end: each command and each exit code, run as a
// script runs it, without any display (DISPLAY and WAYLAND_DISPLAY removed: a program that
// touched the window system would abort), with the test cameras and their fault cameras.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/support/command_line_e2e_fixture.h"
#include "app/version.h"
#include "capture/linux/test_camera_provider.h"
#include "support/file_contents.h"

namespace app_test {
namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
  return testsupport::ReadAll(path);
}

// Runs `program` with `arguments` in an environment without a display; its standard streams go
// to files in `scratch`.
TRunResult RunProgramFile(const std::string& program, const std::vector<std::string>& arguments,
                          const fs::path& scratch) {
  const fs::path out = scratch / "stdout.txt";
  const fs::path err = scratch / "stderr.txt";
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text = *entry;
    if (text.starts_with("LSAN_OPTIONS=")) {
      // A sanitizer build's leak checker reports its suppressions on standard error, which
      // must hold the program's one line only.
      environment.emplace_back(std::string(text) + ":print_suppressions=0");
    } else if (!text.starts_with("DISPLAY=") && !text.starts_with("WAYLAND_DISPLAY=") &&
               !text.starts_with("QT_QPA_PLATFORM=")) {
      environment.emplace_back(text);
    }
  }
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& argument : arguments)
    argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& entry : environment)
    envp.push_back(entry.data());
  envp.push_back(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    const int out_fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err_fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out_fd, STDOUT_FILENO);
    dup2(err_fd, STDERR_FILENO);
    execve(program.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  TRunResult result;
  int status = 0;
  if (child > 0 && waitpid(child, &status, 0) == child)
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.out = ReadFile(out);
  result.err = ReadFile(err);
  fs::remove(out);
  fs::remove(err);
  return result;
}

}  // namespace

TRunResult RunProgram(const std::vector<std::string>& arguments, const fs::path& scratch) {
  return RunProgramFile(CAMSNAP_PROGRAM, arguments, scratch);
}

namespace {

std::uint32_t Be32(const std::string& bytes, std::size_t at) {
  const auto b = [&](std::size_t i) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i]));
  };
  return b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3);
}

// ---- Failures: one line on standard error, the exit code of the cause, no file ----

TEST_P(CommandLineFailureTest, OneLineOnStandardErrorItsExitCodeAndNoFile) {
  ExpectFailure(RunProgram(InPictures(GetParam().arguments), scratch_.Path()));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineFailureTest,
    ::testing::Values(
        TFailureCase{"unknown_option", {"--bogus"}, 2, "unknown option \"--bogus\""},
        TFailureCase{"missing_value", {"--snap", "--camera"}, 2, "--camera needs a value"},
        TFailureCase{"name_leaving_the_directory",
                     {"--test-camera", "--snap", "--dir", "{dir}", "--name", "../x"},
                     2,
                     "path separator"},
        TFailureCase{"no_such_camera_name",
                     {"--test-camera", "--snap", "--camera", "No Such Camera", "--dir", "{dir}"},
                     3,
                     "no camera \"No Such Camera\""},
        TFailureCase{"no_such_camera_index",
                     {"--test-camera", "--snap", "--camera", "999", "--dir", "{dir}"},
                     3,
                     "no camera \"999\""},
        TFailureCase{"no_such_camera_formats",
                     {"--test-camera", "--list-formats", "--camera", "nope"},
                     3,
                     "no camera \"nope\""},
        TFailureCase{"busy_camera",
                     {"--test-camera", "--snap", "--camera", "Test Camera Busy", "--dir", "{dir}"},
                     4,
                     "did not start: The camera is in use by another program"},
        TFailureCase{
            "camera_without_source",
            {"--test-camera", "--snap", "--camera", "Test Camera Unbound", "--dir", "{dir}"},
            4,
            "\"Test Camera Unbound\" did not start"},
        TFailureCase{"silent_camera",
                     {"--test-camera", "--snap", "--camera", "Test Camera Silent", "--dir", "{dir}",
                      "--timeout", "0.5"},
                     5,
                     "no frame from the camera \"Test Camera Silent\" within 0.5 s"},
        TFailureCase{"too_few_frames",
                     {"--test-camera", "--snap", "--camera", "Test Camera Fails", "--dir", "{dir}",
                      "--skip", "50", "--timeout", "3"},
                     5,
                     "of 51 frames came"},
        TFailureCase{"unknown_extension",
                     {"--test-camera", "--snap", "--camera", "Test Camera UYVY", "--output",
                      "{dir}/picture.xyz"},
                     6,
                     "no picture format is known"},
        TFailureCase{
            "missing_directory",
            {"--test-camera", "--snap", "--camera", "Test Camera UYVY", "--dir", "{dir}/missing"},
            6,
            "does not exist"},
        TFailureCase{"output_in_missing_directory",
                     {"--test-camera", "--snap", "--camera", "Test Camera UYVY", "--skip", "0",
                      "--output", "{dir}/missing/picture.bmp"},
                     6,
                     "the picture could not be saved: Cannot create file"}),
    [](const ::testing::TestParamInfo<TFailureCase>& p) { return p.param.label; });

// A file system that refuses the picture half-way (full) or at once (read-only), from the test
// script's mounts: the save fails and nothing is left, an existing file is kept.
TEST_F(CommandLineE2eTest, AFullOrReadOnlyFileSystemFailsTheSaveAndLeavesNoFile) {
  const std::vector<TRefusingDir> dirs = RefusingDirs();
  if (dirs.empty())
    GTEST_SKIP() << kNoRefusingDirs;
  for (const auto& [variable, refusing] : dirs) {
    SCOPED_TRACE(variable);
    const std::string dir = PlaceIn(variable, refusing);
    // 1280 x 720 is far more than the full disk's 64 KiB.
    const std::map<std::string, std::string> before =
        ExpectSaveRefused(dir, {"--test-camera", "--snap", "--camera", "Test Camera I420 HD",
                                "--skip", "0", "--dir", dir, "--name", "Full"});
    if (variable == "CAMSNAP_READONLY_DIR" && before.count("existing.bmp") != 0) {
      const TRunResult over = RunProgram({"--test-camera", "--snap", "--camera", "Test Camera UYVY",
                                          "--skip", "0", "--output", dir + "/existing.bmp"},
                                         scratch_.Path());
      EXPECT_EQ(over.exit_code, 6) << over.err;
      EXPECT_EQ(ReadFile(fs::path(dir) / "existing.bmp"), before.at("existing.bmp"));
    }
  }
}

// ---- Results ----

TEST_F(CommandLineE2eTest, HelpAndVersionGoToStandardOutput) {
  const TRunResult version = RunProgram({"--version"}, scratch_.Path());
  EXPECT_EQ(version.exit_code, 0);
  EXPECT_EQ(version.out, "camera-snapshot " CAMSNAP_VERSION_TEXT "\n");
  EXPECT_EQ(version.err, "");
  const TRunResult help = RunProgram({"--help"}, scratch_.Path());
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_TRUE(help.out.starts_with("Usage: camera-snapshot")) << help.out;
  EXPECT_NE(help.out.find("--snap"), std::string::npos);
  EXPECT_EQ(help.err, "");
}

TEST_F(CommandLineE2eTest, ListCamerasGivesIndexNameAndIdOfEveryCameraInOrder) {
  const TRunResult result = RunProgram({"--test-camera", "--list-cameras"}, scratch_.Path());
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.err, "");
  std::string expected;
  int index = 0;
  for (const capture::TTestCameraSetup& setup : capture::TestCameras()) {
    if (std::string_view(setup.device_class) != "Video/Source")
      continue;  // the microphone is no camera
    expected += std::to_string(index++) + "\t" + setup.name + "\t" + setup.path + "\n";
  }
  EXPECT_EQ(result.out, expected);
  // The machine's own cameras (none here): every line still has its three fields.
  const TRunResult plain = RunProgram({"--list-cameras"}, scratch_.Path());
  EXPECT_EQ(plain.exit_code, 0) << plain.err;
  EXPECT_TRUE(std::regex_match(plain.out, std::regex("([0-9]+\t[^\t\n]*\t[^\t\n]*\n)*")))
      << plain.out;
}

TEST_F(CommandLineE2eTest, ListFormatsGivesEachOfferedSizeAndRate) {
  const TRunResult result = RunProgram(
      {"--test-camera", "--list-formats", "--camera", "Test Camera Formats"}, scratch_.Path());
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.out, "800x600 30 fps UYVY\n320x240 30 fps I420\n1280x720 30 fps NV12\n");
  const TRunResult by_index =
      RunProgram({"--test-camera", "--list-formats", "--camera", "7"}, scratch_.Path());
  EXPECT_EQ(by_index.out, "640x360 30 fps MJPG\n");
}

TEST_F(CommandLineE2eTest, SnapSavesWithTheWindowsRuleAndPrintsThePath) {
  const TRunResult result = RunProgram({"--test-camera", "--snap", "--camera", "test camera uyvy",
                                        "--dir", Pictures(), "--name", "Smith", "--skip", "3"},
                                       scratch_.Path());
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.err, "");
  const std::regex line(
      std::regex_replace(Pictures(), std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)") + "/Smith" +
      kStampPattern + "\\.bmp\n");
  ASSERT_TRUE(std::regex_match(result.out, line)) << result.out;
  const std::string path = result.out.substr(0, result.out.size() - 1);
  EXPECT_EQ(FileNames(pictures_.Path()), std::set<std::string>{fs::path(path).filename().string()});
  const std::string bmp = ReadFile(path);
  ASSERT_GE(bmp.size(), 54u);
  EXPECT_EQ(bmp.substr(0, 2), "BM");
  EXPECT_EQ(Le32(bmp, 18), 320u);
  EXPECT_EQ(Le32(bmp, 22), 240u);

  // No name: "Cust"; a directory given with its separator gets no second one.
  const TRunResult cust = RunProgram(
      {"--test-camera", "--snap", "--camera", "1", "--dir", Pictures() + "/", "--skip", "0"},
      scratch_.Path());
  ASSERT_EQ(cust.exit_code, 0) << cust.err;
  EXPECT_TRUE(std::regex_match(cust.out, std::regex(".*[^/]/Cust" + kStampPattern + "\\.bmp\n")))
      << cust.out;
}

TEST_F(CommandLineE2eTest, SnapToAFileInTheFormatItsExtensionNamesAtTheNearestOfferedSize) {
  const std::string png = Pictures() + "/near.png";
  const TRunResult result =
      RunProgram({"--test-camera", "--snap", "--camera", "Test Camera Formats", "--size",
                  "1200x700", "--skip", "0", "--output", png},
                 scratch_.Path());
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.out, png + "\n");
  const std::string bytes = ReadFile(png);
  ASSERT_GE(bytes.size(), 24u);
  EXPECT_EQ(bytes.substr(1, 3), "PNG");
  EXPECT_EQ(Be32(bytes, 16), 1280u);  // the offered format nearest to 1200 x 700
  EXPECT_EQ(Be32(bytes, 20), 720u);

  const std::string jpeg = Pictures() + "/small.JPG";
  const TRunResult small = RunProgram({"--test-camera", "--snap", "--camera", "Test Camera Formats",
                                       "--size", "300x200", "--skip", "0", "--output", jpeg},
                                      scratch_.Path());
  ASSERT_EQ(small.exit_code, 0) << small.err;
  EXPECT_EQ(ReadFile(jpeg).substr(0, 2), "\xFF\xD8");
  // Without --size: the camera's default, as in the window.
  const std::string bmp = Pictures() + "/default.bmp";
  ASSERT_EQ(RunProgram({"--test-camera", "--snap", "--camera", "Test Camera Formats", "--skip", "0",
                        "--output", bmp},
                       scratch_.Path())
                .exit_code,
            0);
  const std::string bytes_bmp = ReadFile(bmp);
  ASSERT_GE(bytes_bmp.size(), 54u);
  EXPECT_EQ(Le32(bytes_bmp, 18), 800u);
}

// Without --dir the picture goes where the window saves: beside the program when the data
// directory is absent.
TEST_F(CommandLineE2eTest, SnapWithoutDirSavesWhereTheWindowSaves) {
  if (fs::exists("/srv/Quorve/Database"))
    GTEST_SKIP() << "/srv/Quorve/Database exists: pictures would go there";
  const fs::path program = pictures_.Path() / "camera-snapshot";
  fs::copy_file(CAMSNAP_PROGRAM, program);
  const TRunResult result = RunProgramFile(
      program.string(), {"--test-camera", "--snap", "--camera", "Test Camera BGRA", "--skip", "0"},
      scratch_.Path());
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_TRUE(std::regex_match(result.out, std::regex(".*/Cust" + kStampPattern + "\\.bmp\n")))
      << result.out;
  EXPECT_EQ(fs::path(result.out.substr(0, result.out.size() - 1)).parent_path(), pictures_.Path());
  EXPECT_EQ(FileNames(pictures_.Path()).size(), 2u);
}

}  // namespace
}  // namespace app_test
