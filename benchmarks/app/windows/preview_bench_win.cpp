// The live preview's cost under Windows (Wine): the program previewing the virtual test cameras
// (640x480 at 30 fps, 1920x1080 at 60 fps, 3840x2160 at 30 fps) for 10 s each; no baseline
// here. Cameras whose default coding is NV12 (1080p60, 4K30) or Motion JPEG (4K30, decoded by
// the program's own decoder under Wine) are registered with the system for the run, from the
// virtual camera DLL built beside the program. Processor time (user + system of the whole process)
// as a share of one core, and the peak resident set against the idle program's (window shown, no
// camera started), in frames of width x height x 4 bytes. Wine answers GetProcessTimes for another
// process with zeros, so both are read where Wine keeps them, in the Unix process's /proc entry
// (drive Z: is the machine's root), found by the program's unique folder in its command line. The
// program is driven by the end-to-end tests' driver (window messages). Frames painted per second
// are the window's paints of the picture control, counted by a message hook
// (paint_counter_hook.dll, beside this benchmark) on the program's main thread, not the frames the
// program received. Prints figures, asserts nothing.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/windows/support/program_window.h"
#include "capture/windows/virtual_camera/virtual_camera_registry.h"
#include "support/scratch_dir.h"

namespace {

constexpr auto kMeasure = std::chrono::seconds(10);
constexpr auto kSettle = std::chrono::seconds(3);

namespace vc = capture::virtual_camera;

struct TCase {
  const char* camera;
  int width;
  int height;
  int fps;
  const char* coding;
  // The format of a camera registered for the run; null for one of --test-camera's.
  const char* registered_format;
};

constexpr TCase kCases[] = {
    {"Virtual Camera", 640, 480, 30, "RGB32", nullptr},
    {"Virtual Camera (Full HD 60)", 1920, 1080, 60, "YUY2", nullptr},
    {"Bench NV12 1080p60", 1920, 1080, 60, "NV12", "NV12 1920x1080 60"},
    {"Virtual Camera (4K)", 3840, 2160, 30, "YUY2", nullptr},
    {"Bench NV12 4K", 3840, 2160, 30, "NV12", "NV12 3840x2160 30"},
    {"Bench MJPG 4K", 3840, 2160, 30, "MJPG", "MJPG 3840x2160 30"},
};

// The cases' own cameras, registered with the system (the prefix's registry) for the object's
// lifetime.
class TRegisteredBenchCameras {
 public:
  TRegisteredBenchCameras() {
    wchar_t own[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, own, MAX_PATH);
    // This benchmark is <build>/benchmarks/app/windows/NAME.exe; the DLL is beside the program.
    const std::filesystem::path dll =
        std::filesystem::path(own).parent_path().parent_path().parent_path().parent_path() / "app" /
        "virtual_camera.dll";
    ok_ = SUCCEEDED(vc::RegisterVirtualCameraServer(dll.wstring()));
    int index = 0;
    for (const TCase& c : kCases) {
      if (!c.registered_format)
        continue;
      vc::TVirtualCameraInstance instance;
      instance.key = "PreviewBench" + std::to_string(index++);
      instance.friendly_name = c.camera;
      instance.device_path = "virtual-camera:" + instance.key;
      instance.config.format = *vc::ParseFormat(c.registered_format);
      ok_ = ok_ && SUCCEEDED(vc::RegisterVirtualCameraInstance(instance));
      keys_.push_back(instance.key);
    }
  }
  TRegisteredBenchCameras(const TRegisteredBenchCameras&) = delete;
  TRegisteredBenchCameras& operator=(const TRegisteredBenchCameras&) = delete;
  ~TRegisteredBenchCameras() {
    for (const std::string& key : keys_)
      vc::UnregisterVirtualCameraInstance(key);
    vc::UnregisterVirtualCameraServer();
  }
  bool Ok() const { return ok_; }

 private:
  bool ok_ = false;
  std::vector<std::string> keys_;
};

// The program's Unix process under Wine: its /proc entry, found by `marker` (the program's own
// folder) in its command line.
class TProcess {
 public:
  explicit TProcess(const std::string& marker) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("Z:\\proc", error)) {
      const std::string name = entry.path().filename().string();
      if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
        continue;
      std::ifstream cmdline(entry.path() / "cmdline", std::ios::binary);
      std::string text;
      std::getline(cmdline, text, '\0');
      if (text.find(marker) != std::string::npos) {
        entry_ = entry.path();
        return;
      }
    }
  }
  bool Found() const { return !entry_.empty(); }

  // Seconds of processor time so far; -1 when they cannot be read.
  double CpuSeconds() const {
    std::ifstream stat(entry_ / "stat");
    std::string text;
    std::getline(stat, text);
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos)
      return -1;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    double ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
      if (i == 14 || i == 15)
        ticks += std::stod(field);
    }
    return ticks / 100.0;  // USER_HZ
  }
  // The peak resident set so far, in MB; -1 when it cannot be read.
  double PeakMegabytes() const {
    std::ifstream status(entry_ / "status");
    std::string line;
    while (std::getline(status, line)) {
      if (line.rfind("VmHWM:", 0) == 0)
        return std::stod(line.substr(6)) / 1024.0;
    }
    return -1;
  }

 private:
  std::filesystem::path entry_;
};

// The picture control's paints in the program that owns `window`: a message hook on the
// window's thread that counts into a shared block of this object's making.
class TPaintCounter {
 public:
  explicit TPaintCounter(HWND window) {
    DWORD process_id = 0;
    const DWORD thread_id = GetWindowThreadProcessId(window, &process_id);
    const std::wstring name = L"Local\\camsnap-paints-" + std::to_wstring(process_id);
    mapping_ = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(LONG),
                                  name.c_str());
    if (mapping_ != nullptr)
      count_ = static_cast<volatile LONG*>(MapViewOfFile(mapping_, FILE_MAP_WRITE, 0, 0, 0));
    wchar_t own[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, own, MAX_PATH);
    const std::filesystem::path dll =
        std::filesystem::path(own).parent_path() / "paint_counter_hook.dll";
    module_ = LoadLibraryW(dll.c_str());
    const auto proc = module_ != nullptr ? reinterpret_cast<HOOKPROC>(reinterpret_cast<void*>(
                                               GetProcAddress(module_, "PaintCounterHook")))
                                         : nullptr;
    if (proc != nullptr && count_ != nullptr && thread_id != 0)
      hook_ = SetWindowsHookExW(WH_GETMESSAGE, proc, module_, thread_id);
  }
  TPaintCounter(const TPaintCounter&) = delete;
  TPaintCounter& operator=(const TPaintCounter&) = delete;
  ~TPaintCounter() {
    if (hook_ != nullptr)
      UnhookWindowsHookEx(hook_);
    if (module_ != nullptr)
      FreeLibrary(module_);
    if (count_ != nullptr)
      UnmapViewOfFile(const_cast<LONG*>(count_));
    if (mapping_ != nullptr)
      CloseHandle(mapping_);
  }
  bool Hooked() const { return hook_ != nullptr; }
  // Paints so far; -1 without a hook.
  long Paints() const { return hook_ != nullptr ? InterlockedCompareExchange(count_, 0, 0) : -1; }

 private:
  HANDLE mapping_ = nullptr;
  volatile LONG* count_ = nullptr;
  HMODULE module_ = nullptr;
  HHOOK hook_ = nullptr;
};

}  // namespace

int main() {
  testsupport::TScratchDir scratch("preview_bench_win");
  const TRegisteredBenchCameras registered;
  if (!registered.Ok())
    std::printf("preview_bench_win: the NV12 and MJPG cameras could not be registered\n");
  double idle = -1;
  {
    e2e::TProgramWindow program(scratch.Path() / "idle", {"--test-camera"});
    if (!program.WaitForWindow()) {
      std::printf("preview_bench_win: the program's window did not appear\n");
      return 1;
    }
    std::this_thread::sleep_for(kSettle);
    idle = TProcess(scratch.Path().filename().string() + "\\idle\\").PeakMegabytes();
  }
  std::printf(
      "preview_bench_win: 10 s of preview per virtual camera, processor time in %% of one "
      "core over those 10 s; idle program's peak working set %.1f MB\n",
      idle);
  int index = 0;
  for (const TCase& c : kCases) {
    const std::string folder = "camera" + std::to_string(index++);
    e2e::TProgramWindow program(scratch.Path() / folder, {"--test-camera"});
    if (!program.WaitForWindow() || !program.ChooseCamera(c.camera)) {
      std::printf("  %s: the camera could not be chosen\n", c.camera);
      continue;
    }
    const TPaintCounter paints(program.Window());
    program.Click("Start");
    std::this_thread::sleep_for(kSettle);
    const TProcess process(scratch.Path().filename().string() + "\\" + folder + "\\");
    if (!process.Found()) {
      std::printf("  %s: the program's process was not found\n", c.camera);
      continue;
    }
    const double cpu0 = process.CpuSeconds();
    const long paints0 = paints.Paints();
    const auto t0 = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(kMeasure);
    const double cpu1 = process.CpuSeconds();
    const long paints1 = paints.Paints();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double peak = process.PeakMegabytes();
    const double frame_mb = static_cast<double>(c.width) * c.height * 4 / (1024.0 * 1024.0);
    std::printf(
        "  %dx%d %s at %d fps (%s): processor %.1f %% of a core; painted %.1f of %d frames per "
        "second; peak working set %.1f MB, %.2f frames (%.1f MB each) above the idle program\n",
        c.width, c.height, c.coding, c.fps, c.camera,
        cpu0 >= 0 && cpu1 >= 0 ? (cpu1 - cpu0) / seconds * 100.0 : -1.0,
        paints.Hooked() ? static_cast<double>(paints1 - paints0) / seconds : -1.0, c.fps, peak,
        (peak - idle) / frame_mb, frame_mb);
  }
  return 0;
}
