// The live preview's cost, measured from outside: the program previewing a test camera for
// 10 s (640x480 at 30 fps, 1920x1080 at 60 fps, 3840x2160 at 30 fps), against a gst-launch-1.0
// pipeline of the same source to a window (videotestsrc, the same pattern and format,
// videoconvert, ximagesink) in the same run.
//
// - Processor time: user + system time of the whole process (every thread) over the 10 s, from
//   /proc/PID/stat, once the picture runs; printed as a share of one core and as the ratio of
//   the medians to the baseline's.
// - Peak memory: the process's peak resident set (VmHWM) at the end, against the baseline's and
//   against the idle program's (window shown, no camera started), in frames of width x height
//   x 4 bytes above the idle program.
// - Frames painted: the paint events that the picture's widget ran during the 10 s, counted by
//   a hook preloaded into the program (paint_counter, which lives with the benchmark), against
//   the camera's frame rate.
// The program is driven as a person would (camera list, Start) through the end-to-end tests'
// driver on the display of scripts/with-x. A busy machine slows one run more than another:
// each camera is measured in kRounds rounds, each a baseline run then a program run, and the
// medians of the rounds are printed with the range of the ratios of the single rounds.
// Prints figures, asserts nothing.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/linux/support/program_window.h"
#include "capture/linux/test_camera_pattern.h"
#include "capture/linux/test_camera_provider.h"
#include "support/scratch_dir.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kMeasure = std::chrono::seconds(10);
constexpr auto kSettle = std::chrono::seconds(2);
constexpr int kRounds = 3;

struct TCase {
  const char* camera;  // the test camera's name
  int width;
  int height;
  int fps;
};

constexpr TCase kCases[] = {
    {"Test Camera YUY2", 640, 480, 30},
    {"Test Camera Full HD 60", 1920, 1080, 60},
    {"Test Camera 4K", 3840, 2160, 30},
};

// The process's processor time so far (all threads), in seconds.
double CpuSeconds(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  std::getline(stat, text);
  const std::size_t close = text.rfind(')');
  if (close == std::string::npos)
    return -1;
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  unsigned long long utime = 0;
  unsigned long long stime = 0;
  // Fields after the name: state is field 3; utime and stime are fields 14 and 15.
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14)
      utime = std::stoull(field);
    if (i == 15)
      stime = std::stoull(field);
  }
  return static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// The peak resident set so far, in MB.
double PeakMegabytes(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0)
      return std::stod(line.substr(6)) / 1024.0;
  }
  return -1;
}

struct TFigures {
  double cpu = -1;   // seconds over the measurement
  double peak = -1;  // MB
  double painted = -1;
};

// The shared counter of the preloaded hook.
class TPaintCounter {
 public:
  explicit TPaintCounter(const std::string& path) : path_(path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    if (fd < 0)
      return;
    if (::ftruncate(fd, sizeof(std::uint64_t)) == 0) {
      void* mapping =
          ::mmap(nullptr, sizeof(std::uint64_t), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
      if (mapping != MAP_FAILED)
        counter_ = static_cast<std::atomic<std::uint64_t>*>(mapping);
    }
    ::close(fd);
  }
  ~TPaintCounter() {
    if (counter_ != nullptr)
      ::munmap(counter_, sizeof(std::uint64_t));
  }
  TPaintCounter(const TPaintCounter&) = delete;
  TPaintCounter& operator=(const TPaintCounter&) = delete;
  bool Ok() const { return counter_ != nullptr; }
  std::uint64_t Count() const { return counter_ != nullptr ? counter_->load() : 0; }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
  std::atomic<std::uint64_t>* counter_ = nullptr;  // the shared mapping
};

// The program with the hook preloaded (for it alone: the environment is set around its spawn).
std::unique_ptr<e2e::TProgramWindow> StartProgram(const testsupport::TScratchDir& scratch,
                                                  const TPaintCounter& counter) {
  ::setenv("LD_PRELOAD", CAMSNAP_PAINT_COUNTER_HOOK, 1);
  ::setenv("CAMSNAP_PAINT_COUNTER", counter.Path().c_str(), 1);
  auto program = std::make_unique<e2e::TProgramWindow>(scratch.Path() / "program",
                                                       std::vector<std::string>{"--test-camera"});
  ::unsetenv("LD_PRELOAD");
  ::unsetenv("CAMSNAP_PAINT_COUNTER");
  if (!program->WaitForWindow()) {
    std::printf("  the program's window did not appear\n");
    return nullptr;
  }
  return program;
}

int CameraIndex(const std::string& name) {
  int index = 0;
  for (const capture::TTestCameraSetup& setup : capture::TestCameras()) {
    if (std::string(setup.device_class) != "Video/Source")
      continue;
    if (name == setup.name)
      return index;
    ++index;
  }
  return -1;
}

double IdlePeak(const testsupport::TScratchDir& scratch, const TPaintCounter& counter) {
  auto program = StartProgram(scratch, counter);
  if (!program)
    return -1;
  std::this_thread::sleep_for(kSettle);
  return PeakMegabytes(program->Pid());
}

TFigures Program(const testsupport::TScratchDir& scratch, const TPaintCounter& counter,
                 const TCase& c) {
  TFigures figures;
  auto program = StartProgram(scratch, counter);
  if (!program)
    return figures;
  program->ChooseCamera(CameraIndex(c.camera));
  program->Click("Start");
  const std::uint64_t before_start = counter.Count();
  if (!e2e::WaitUntil([&] { return counter.Count() > before_start + 5; },
                      std::chrono::seconds(30))) {
    std::printf("  %s: no picture was painted\n", c.camera);
    return figures;
  }
  std::this_thread::sleep_for(kSettle);
  const double cpu0 = CpuSeconds(program->Pid());
  const std::uint64_t paints0 = counter.Count();
  const auto t0 = Clock::now();
  std::this_thread::sleep_for(kMeasure);
  const double cpu1 = CpuSeconds(program->Pid());
  const std::uint64_t paints1 = counter.Count();
  const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  figures.cpu = (cpu1 - cpu0) / seconds;
  figures.painted = static_cast<double>(paints1 - paints0) / seconds;
  figures.peak = PeakMegabytes(program->Pid());
  return figures;
}

TFigures Baseline(const TCase& c) {
  TFigures figures;
  const std::string source = "videotestsrc is-live=true pattern=checkers-8 horizontal-speed=" +
                             std::to_string(capture::test_camera::kScrollPerFrame);
  const std::string caps = "video/x-raw,format=YUY2,width=" + std::to_string(c.width) +
                           ",height=" + std::to_string(c.height) +
                           ",framerate=" + std::to_string(c.fps) + "/1";
  std::vector<std::string> command = {"gst-launch-1.0", "-q"};
  for (const std::string& part :
       {source, std::string("!"), caps, std::string("!"), std::string("videoconvert"),
        std::string("!"), std::string("ximagesink")}) {
    std::istringstream words(part);
    std::string word;
    while (words >> word)
      command.push_back(word);
  }
  std::vector<char*> argv;
  for (std::string& arg : command)
    argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    std::printf("  gst-launch-1.0 did not start\n");
    return figures;
  }
  std::this_thread::sleep_for(kSettle);
  const double cpu0 = CpuSeconds(pid);
  const auto t0 = Clock::now();
  std::this_thread::sleep_for(kMeasure);
  const double cpu1 = CpuSeconds(pid);
  const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  figures.peak = PeakMegabytes(pid);
  if (cpu0 >= 0 && cpu1 >= 0)
    figures.cpu = (cpu1 - cpu0) / seconds;
  ::kill(pid, SIGINT);
  int status = 0;
  for (int i = 0; i < 50 && ::waitpid(pid, &status, WNOHANG) == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  if (::waitpid(pid, &status, WNOHANG) == 0) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
  }
  return figures;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? -1 : values[values.size() / 2];
}

// The medians of the rounds' figures, each figure on its own; a round that failed (said on the
// standard output) has none.
TFigures Medians(const std::vector<TFigures>& rounds) {
  std::vector<double> cpu;
  std::vector<double> peak;
  std::vector<double> painted;
  for (const TFigures& f : rounds) {
    if (f.cpu >= 0)
      cpu.push_back(f.cpu);
    if (f.peak >= 0)
      peak.push_back(f.peak);
    if (f.painted >= 0)
      painted.push_back(f.painted);
  }
  return {Median(cpu), Median(peak), Median(painted)};
}

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  testsupport::TScratchDir scratch("preview_bench");
  TPaintCounter counter(scratch.File("paints"));
  if (!counter.Ok()) {
    std::printf("preview_bench: no paint counter\n");
    return 1;
  }
  const double idle = IdlePeak(scratch, counter);
  std::printf(
      "preview_bench: 10 s of preview per camera, processor time in %% of one core over "
      "those 10 s; idle program's peak memory %.1f MB\n",
      idle);
  for (const TCase& c : kCases) {
    std::vector<TFigures> baselines;
    std::vector<TFigures> programs;
    std::vector<double> ratios;  // of the processor times, round by round (both measured)
    for (int round = 0; round < kRounds; ++round) {
      baselines.push_back(Baseline(c));
      programs.push_back(Program(scratch, counter, c));
      if (baselines.back().cpu > 0 && programs.back().cpu > 0)
        ratios.push_back(programs.back().cpu / baselines.back().cpu);
    }
    std::sort(ratios.begin(), ratios.end());
    const double ratio = Median(ratios);
    const TFigures baseline = Medians(baselines);
    const TFigures program = Medians(programs);
    const double frame_mb = static_cast<double>(c.width) * c.height * 4 / (1024.0 * 1024.0);
    std::printf("  %dx%d at %d fps (%s):\n", c.width, c.height, c.fps, c.camera);
    std::printf(
        "    processor (medians of %zu of %d alternating rounds): program %.1f %%, gst-launch "
        "%.1f %%, ratio %.2f (the median round's; the rounds' from %.2f to %.2f)\n",
        ratios.size(), kRounds, program.cpu * 100.0, baseline.cpu * 100.0, ratio,
        ratios.empty() ? 0.0 : ratios.front(), ratios.empty() ? 0.0 : ratios.back());
    std::printf("    painted: %.1f of %d frames per second\n", program.painted, c.fps);
    std::printf(
        "    peak memory: program %.1f MB, gst-launch %.1f MB, ratio %.2f; %.2f frames "
        "(%.1f MB each) above the idle program\n",
        program.peak, baseline.peak, baseline.peak > 0 ? program.peak / baseline.peak : 0.0,
        (program.peak - idle) / frame_mb, frame_mb);
  }
  return 0;
}
