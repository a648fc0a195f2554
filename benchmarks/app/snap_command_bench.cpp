// --snap of a 1920x1080 test camera through the command line's own code (app::RunCommand on the
// console platform, which touches no window system, with the program's codec and capture
// modules), against a baseline of the same run: one start of the same camera until its first
// frame is copied, its stop, and a plain write of the same bytes to a new file in the same
// directory. Each --snap lets no frame pass (--skip 0), so both take one frame; the default
// --skip adds that many frame times. Medians of interleaved runs; prints figures and the ratio,
// asserts nothing.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/command_line/command_line.h"
#include "app/command_line/command_runner.h"
#include "benchmarks/app/bench_camera.h"
#include "benchmarks/app/bench_program.h"
#include "capture/device/capture_device_manager.h"
#include "capture/device/video_capture_device.h"
#include "imaging/bitmap/bitmap.h"
#include "runtime/application.h"
#include "runtime/exception.h"
#include "runtime/platform.h"
#include "support/file_contents.h"
#include "support/scratch_dir.h"

namespace {

using bench::Clock;

constexpr int kRuns = 11;
constexpr auto kFrameLimit = std::chrono::seconds(30);

int Bench() {
  const std::string camera_name = bench::AddBenchCamera();
  if (camera_name.empty()) {
    std::printf("snap command: no 1920x1080 test camera could be added\n");
    return 1;
  }
  runtime::Application->Initialize();
  auto* camera = dynamic_cast<capture::TVideoCaptureDevice*>(
      capture::TCaptureDeviceManager::InternalGetCaptureDeviceManager().GetDevicesByName(
          camera_name));
  if (camera == nullptr) {
    std::printf("snap command: the registry does not list \"%s\"\n", camera_name.c_str());
    return 1;
  }
  const runtime::TTimerHandle tick = runtime::Application->TimerService()->CreateTimer(20, [] {});
  const testsupport::TScratchDir dir("snap_command_bench");

  std::string printed;
  std::string failure;
  const app::TConsoleStreams streams{[&](std::string_view text) { printed += text; },
                                     [&](std::string_view text) { failure += text; }};
  app::TCommandLine line;
  line.command = app::TCommand::Snap;
  line.camera = camera_name;
  line.skip = 0;
  line.directory = dir.Path().string();

  std::vector<double> snaps;
  std::vector<double> baselines;
  std::vector<double> starts;
  std::uintmax_t file_bytes = 0;
  for (int run = 0; run <= kRuns; ++run) {
    printed.clear();
    const auto snap_begun = Clock::now();
    const int code = app::RunCommand(line, streams);
    const auto snapped = Clock::now();
    if (code != app::kExitOk || printed.empty()) {
      std::printf("snap command: run %d gave exit code %d: %s", run, code, failure.c_str());
      return 1;
    }
    const std::filesystem::path saved = printed.substr(0, printed.size() - 1);
    const std::string bytes = testsupport::ReadAll(saved);
    file_bytes = bytes.size();
    std::filesystem::remove(saved);

    // Baseline: the same camera's start to its first frame copied, its stop, the same bytes
    // written to a new file.
    imaging::TBitmap copy;
    bool copied = false;
    camera->SetOnSampleBufferReady([&](runtime::TObject*, std::int64_t) {
      if (!copied)
        camera->SampleBufferToBitmap(copy, true);
      copied = true;
    });
    const auto start_begun = Clock::now();
    camera->StartCapture();
    const bool framed = bench::PumpUntil([&] { return copied; }, kFrameLimit);
    camera->StopCapture();
    const auto stopped = Clock::now();
    camera->SetOnSampleBufferReady({});
    if (!framed) {
      std::printf("snap command: the camera showed no frame after its start in run %d\n", run);
      return 1;
    }
    const std::filesystem::path plain = dir.Path() / "plain_write.bmp";
    {
      std::ofstream out(plain, std::ios::binary | std::ios::trunc);
      out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    const auto written = Clock::now();
    std::filesystem::remove(plain);
    if (run == 0)
      continue;  // warm-up
    snaps.push_back(bench::Milliseconds(snapped - snap_begun));
    baselines.push_back(bench::Milliseconds(written - start_begun));
    starts.push_back(bench::Milliseconds(stopped - start_begun));
  }
  runtime::Application->TimerService()->DestroyTimer(tick);

  const double snap = bench::Median(snaps);
  const double baseline = bench::Median(baselines);
  std::printf(
      "--snap of \"%s\" (1920x1080, --skip 0) through the command line, %d runs, medians:\n",
      camera_name.c_str(), kRuns);
  std::printf(
      "  --snap to file closed  %8.2f ms   baseline %8.2f ms (one start of the camera to its first "
      "frame copied and its stop, %.2f ms, then the same %llu bytes written to a new file)   "
      "ratio %.2fx of the baseline\n",
      snap, baseline, bench::Median(starts), static_cast<unsigned long long>(file_bytes),
      snap / baseline);
  return 0;
}

}  // namespace

int main() {
  return bench::RunBenchProgram(runtime::CreateConsolePlatform, "snap command", Bench);
}
