// The Windows capture path under Wine with the virtual camera (640x480 RGB32 at 30 frames per
// second), through the capture graph builder, VMR-9 and Direct3D 9:
// 1. frames delivered to the main thread (frame events, each copying the frame into a bitmap
//    as the window does) out of frames presented to the grabber, over 10 s with an otherwise
//    idle main thread; the presented frames are the baseline of the same run;
// 2. the process's private memory after 1,000 start/stop cycles (each waiting for a frame)
//    against after the first, split into the one-off warm-up (cycles 2 to 10) and the steady
//    growth per cycle after that, with the process's handles and the busy bytes and blocks of
//    its Windows heaps. The baseline of the same run: the same graph without the device (capture
//    graph builder, filter graph, the same capture filter reused, the renderless VMR-9 with the
//    renderer's own presenter, TVMRRenderer, whose grabber reads every frame back and hands it
//    to the main thread, where it is copied into a bitmap), built and stopped here instead of by
//    the device, its stop protocol and the registry. It runs in a second process of this
//    benchmark, started after section 1, with the same 10 s of frames first, so that neither run
//    inherits the other's warmed-up allocators.
// Under Wine the private memory counts native libraries' allocations too (the software
// renderer's textures among them); the Windows heaps are the Windows side's own. Reports
// figures; asserts nothing.
//   windows_capture_bench [--cycles N]            both sections, and the baseline process
//   windows_capture_bench --baseline [--cycles N] the baseline alone (its figures as one line)

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "capture/device/capture_device.h"
#include "capture/windows/com/com_ptr.h"
#include "capture/windows/shared_d3d9_device.h"
#include "capture/windows/support/process_counters.h"
#include "capture/windows/virtual_camera/virtual_camera_registry.h"
#include "capture/windows/virtual_camera_moniker.h"
#include "capture/windows/vmr_renderer.h"
#include "capture/windows/windows_video_capture_device.h"
#include "imaging/bitmap/bitmap.h"
#include "imaging/bitmap/canvas_manager.h"
#include "runtime/external_thread.h"
#include "runtime/thread.h"

namespace {

using Clock = std::chrono::steady_clock;
using capture::TCaptureDeviceState;
using capture::testing_support::TProcessCounters;
using capture::windows::TComPtr;
using capture::windows::TVMRRenderer;
using capture::windows::TWindowsVideoCaptureDevice;

// Start/stop cycles of section 2 (--cycles N for a shorter look; the goal is for 1,000).
int kCycles = 1000;
constexpr int kWarmUpCycles = 10;
constexpr auto kFrameTimeout = std::chrono::seconds(30);

capture::virtual_camera::TVirtualCameraInstance BenchCamera() {
  capture::virtual_camera::TVirtualCameraInstance instance;
  instance.key = "Bench";
  instance.friendly_name = "Bench camera";
  instance.device_path = "virtual-camera:bench";
  instance.config.format = {capture::virtual_camera::TPatternFormat::RGB32, 640, 480, 30};
  return instance;
}

// Runs main-thread calls as they come until `done` holds or `until` passes; the main thread
// does nothing else.
template <typename Done>
bool Serve(Done done, Clock::time_point until) {
  while (!done()) {
    {
      std::unique_lock<std::recursive_mutex> lock(runtime::ThreadLock());
      if (!runtime::MainThreadServeCondition().wait_until(
              lock, until, [] { return runtime::SyncListCount() > 0; }))
        return done();
    }
    runtime::CheckSynchronize();
  }
  return true;
}

// The process's counters once Direct3D has finished freeing what it was given (it frees
// resources on its own thread).
TProcessCounters Counters() {
  if (IDirect3DDevice9* device = capture::windows::GetSharedDevice()) {
    IDirect3DQuery9* query = nullptr;
    if (SUCCEEDED(device->CreateQuery(D3DQUERYTYPE_EVENT, &query))) {
      query->Issue(D3DISSUE_END);
      while (query->GetData(nullptr, 0, D3DGETDATA_FLUSH) == S_FALSE) {
      }
      query->Release();
    }
  }
  return TProcessCounters::Sample();
}

double Megabytes(std::uint64_t bytes) {
  return static_cast<double>(bytes) / (1024.0 * 1024.0);
}

// Counters after the first cycle, after the warm-up and after the last.
struct TCycleFigures {
  TProcessCounters first, warm, last;
  int failed = 0;
  double ms_per_cycle = 0;

  double GrowthMegabytes() const {
    return Megabytes(last.PrivateBytes) - Megabytes(first.PrivateBytes);
  }
  double WarmUpMegabytes() const {
    return Megabytes(warm.PrivateBytes) - Megabytes(first.PrivateBytes);
  }
  static double PerCycle(double from, double to) { return (to - from) / (kCycles - kWarmUpCycles); }
  double SteadyKilobytesPerCycle() const {
    return PerCycle(static_cast<double>(warm.PrivateBytes),
                    static_cast<double>(last.PrivateBytes)) /
           1024.0;
  }
  double HandlesPerCycle() const {
    return PerCycle(static_cast<double>(warm.Handles), static_cast<double>(last.Handles));
  }
  double HeapBytesPerCycle() const {
    return PerCycle(static_cast<double>(warm.HeapBytes), static_cast<double>(last.HeapBytes));
  }
  double HeapBlocksPerCycle() const {
    return PerCycle(static_cast<double>(warm.HeapBlocks), static_cast<double>(last.HeapBlocks));
  }
};

// `cycle` starts, waits for a frame and stops once; false when no frame came.
template <typename Cycle>
TCycleFigures RunCycles(Cycle cycle) {
  TCycleFigures figures;
  const auto started = Clock::now();
  for (int i = 1; i <= kCycles; ++i) {
    if (!cycle())
      ++figures.failed;
    if (i == 1)
      figures.first = Counters();
    if (i == kWarmUpCycles)
      figures.warm = Counters();
  }
  figures.last = Counters();
  figures.ms_per_cycle =
      std::chrono::duration<double, std::milli>(Clock::now() - started).count() / kCycles;
  return figures;
}

// The figures of one run as one line, and back.
std::string FiguresLine(const TCycleFigures& f) {
  char line[512];
  std::snprintf(line, sizeof line, "figures %d %.3f", f.failed, f.ms_per_cycle);
  std::string text = line;
  for (const TProcessCounters* c : {&f.first, &f.warm, &f.last}) {
    std::snprintf(line, sizeof line, " %llu %llu %lld %lld",
                  static_cast<unsigned long long>(c->PrivateBytes),
                  static_cast<unsigned long long>(c->HeapBytes),
                  static_cast<long long>(c->HeapBlocks), static_cast<long long>(c->Handles));
    text += line;
  }
  return text;
}

bool ParseFiguresLine(const std::string& output, TCycleFigures& f) {
  const std::size_t at = output.find("figures ");
  if (at == std::string::npos)
    return false;
  unsigned long long p[3], hb[3];
  long long blocks[3], handles[3];
  if (std::sscanf(output.c_str() + at,
                  "figures %d %lf %llu %llu %lld %lld %llu %llu %lld %lld %llu %llu %lld %lld",
                  &f.failed, &f.ms_per_cycle, &p[0], &hb[0], &blocks[0], &handles[0], &p[1], &hb[1],
                  &blocks[1], &handles[1], &p[2], &hb[2], &blocks[2], &handles[2]) != 14)
    return false;
  TProcessCounters* counters[] = {&f.first, &f.warm, &f.last};
  for (int i = 0; i < 3; ++i) {
    counters[i]->PrivateBytes = p[i];
    counters[i]->HeapBytes = hb[i];
    counters[i]->HeapBlocks = blocks[i];
    counters[i]->Handles = handles[i];
  }
  return true;
}

// Warm-up, steady growth, handles and heaps of one run.
void PrintGrowth(const char* label, const TCycleFigures& f) {
  std::printf(
      "  %s one-off warm-up (cycles 2 to %d) %+.2f MB, steady growth (cycles %d to %d) %+.2f KB "
      "per cycle; handles %+.3f per cycle; Windows heaps %+.1f bytes in %+.3f blocks per cycle\n",
      label, kWarmUpCycles, f.WarmUpMegabytes(), kWarmUpCycles, kCycles,
      f.SteadyKilobytesPerCycle(), f.HandlesPerCycle(), f.HeapBytesPerCycle(),
      f.HeapBlocksPerCycle());
}

// ---- the baseline: the same graph and renderer without the device ----

// One start of the baseline: builds the graph around `camera` with the renderer's presenter
// (TVMRRenderer) driven directly, copies every frame into `copy` on the main thread as the
// window does, runs it until a frame has been copied (or `frames_for` has passed, when set),
// stops it and releases everything; false when no frame came.
bool BaselineStart(IBaseFilter& camera, imaging::TBitmap& copy,
                   std::chrono::milliseconds frames_for = {}) {
  TComPtr<ICaptureGraphBuilder2> builder;
  TComPtr<IGraphBuilder> graph;
  if (FAILED(CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, CLSCTX_INPROC_SERVER,
                              IID_ICaptureGraphBuilder2, builder.PutVoid())) ||
      FAILED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterGraph2,
                              graph.PutVoid())))
    return false;
  builder->SetFiltergraph(graph.Get());
  TComPtr<IMediaControl> control = graph.As<IMediaControl>(IID_IMediaControl);
  auto renderer = std::make_unique<TVMRRenderer>(capture::windows::SystemDirectShowApi());
  std::uint64_t frames = 0;
  renderer->SetSampleBufferReady([&](runtime::TObject*, std::int64_t) {
    renderer->SampleBufferToBitmap(copy, true);
    ++frames;
  });
  bool framed = false;
  if (control && SUCCEEDED(graph->AddFilter(&camera, L"Capture")) &&
      renderer->AddToGraph(*graph.Get()) &&
      SUCCEEDED(builder->RenderStream(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, &camera, nullptr,
                                      renderer->Filter())) &&
      SUCCEEDED(control->Run())) {
    framed = Serve([&] { return frames > 0; }, Clock::now() + kFrameTimeout);
    if (frames_for.count() > 0)
      Serve([] { return false; }, Clock::now() + frames_for);
  }
  // No frame waits for the main thread while the graph stops.
  renderer->Grabber().BeginStop();
  if (control)
    control->Stop();
  control.Reset();
  builder.Reset();
  graph.Reset();
  renderer.reset();
  return framed;
}

// The baseline process: 10 s of frames as in section 1, then the cycles; prints the figures.
int RunBaselineProcess() {
  auto moniker = capture::windows::MakeVirtualCameraMoniker(BenchCamera());
  TComPtr<IBaseFilter> camera;
  if (!moniker ||
      FAILED(moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, camera.PutVoid()))) {
    std::printf("the baseline's camera could not be made\n");
    return 1;
  }
  imaging::TBitmap copy;
  if (!BaselineStart(*camera.Get(), copy, std::chrono::seconds(10))) {
    std::printf("the baseline's camera delivered no frame\n");
    return 1;
  }
  const TCycleFigures figures = RunCycles([&] { return BaselineStart(*camera.Get(), copy); });
  std::printf("%s\n", FiguresLine(figures).c_str());
  return figures.failed ? 1 : 0;
}

// Starts this program with --baseline, its output into a pipe; the caller reads it.
struct TChild {
  HANDLE process = nullptr;
  HANDLE output = nullptr;
};

bool StartBaselineProcess(TChild& child) {
  std::wstring path(MAX_PATH, L'\0');
  path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
  std::wstring command = L"\"" + path + L"\" --baseline --cycles " + std::to_wstring(kCycles);
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE read = nullptr, write = nullptr;
  if (!CreatePipe(&read, &write, &inherit, 0))
    return false;
  SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = write;
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION info{};
  const BOOL started = CreateProcessW(path.c_str(), command.data(), nullptr, nullptr, TRUE, 0,
                                      nullptr, nullptr, &startup, &info);
  CloseHandle(write);
  if (!started) {
    CloseHandle(read);
    return false;
  }
  CloseHandle(info.hThread);
  child.process = info.hProcess;
  child.output = read;
  return true;
}

// Reads the child's output to its end and waits for it; its exit code, or -1.
int FinishBaselineProcess(TChild& child, std::string& output) {
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(child.output, buffer, sizeof buffer, &got, nullptr) && got > 0)
    output.append(buffer, got);
  CloseHandle(child.output);
  DWORD code = static_cast<DWORD>(-1);
  if (WaitForSingleObject(child.process, INFINITE) == WAIT_OBJECT_0)
    GetExitCodeProcess(child.process, &code);
  CloseHandle(child.process);
  return static_cast<int>(code);
}

}  // namespace

int main(int argc, char** argv) {
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)))
    return 1;
  bool baseline_process = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--baseline") == 0)
      baseline_process = true;
    else if (std::strcmp(argv[i], "--cycles") == 0 && i + 1 < argc)
      kCycles = std::max(kWarmUpCycles + 1, std::atoi(argv[++i]));
  }
  runtime::InitThreadModule();
  int status = 0;
  if (baseline_process) {
    status = RunBaselineProcess();
  } else {
    auto camera = capture::MakeCaptureDevice<TWindowsVideoCaptureDevice>(
        nullptr, true, capture::windows::MakeVirtualCameraMoniker(BenchCamera()));
    imaging::TBitmap copy;
    std::uint64_t events = 0;
    camera->SetOnSampleBufferReady([&](runtime::TObject*, std::int64_t) {
      camera->SampleBufferToBitmap(copy, true);
      ++events;
    });

    // 1. Delivery over 10 s, from the first frame on.
    camera->StartCapture();
    if (camera->State() != TCaptureDeviceState::Capturing) {
      std::printf("the camera did not start: %s\n", camera->LastStartError().c_str());
      status = 1;
    } else {
      Serve([&] { return events > 0; }, Clock::now() + kFrameTimeout);
      const std::uint64_t presented_before = camera->Renderer()->PresentedFrames();
      const std::uint64_t events_before = events;
      Serve([] { return false; }, Clock::now() + std::chrono::seconds(10));
      const std::uint64_t presented = camera->Renderer()->PresentedFrames() - presented_before;
      const std::uint64_t delivered = events - events_before;
      camera->StopCapture();
      std::printf(
          "640x480 RGB32 at 30 fps, 10 s, idle main thread: %llu of %llu presented "
          "frames delivered to the main thread (%.2f%%; goal >= 99%%)\n",
          static_cast<unsigned long long>(delivered), static_cast<unsigned long long>(presented),
          presented ? 100.0 * static_cast<double>(delivered) / static_cast<double>(presented)
                    : 0.0);
    }

    // 2. Memory over 1,000 start/stop cycles, the baseline's process alongside.
    TChild baseline;
    const bool baseline_started = StartBaselineProcess(baseline);
    const TCycleFigures ours = RunCycles([&] {
      const std::uint64_t before = events;
      camera->StartCapture();
      const bool framed = camera->State() == TCaptureDeviceState::Capturing &&
                          Serve([&] { return events > before; }, Clock::now() + kFrameTimeout);
      camera->StopCapture();
      return framed;
    });
    const double after_first = Megabytes(ours.first.PrivateBytes);
    const double after_all = Megabytes(ours.last.PrivateBytes);
    std::printf(
        "private memory after 1 start/stop cycle %.2f MB, after %d cycles %.2f MB: %+.2f MB "
        "(ratio %.3f; goal flat within 2 MB); from cycle 10 on %+.2f KB per cycle, with %zu "
        "thread objects of foreign threads kept by the call queue; %d cycles without a frame; "
        "%.0f ms per cycle\n",
        after_first, kCycles, after_all, after_all - after_first,
        after_first > 0 ? after_all / after_first : 0.0, ours.SteadyKilobytesPerCycle(),
        runtime::ExternalThreadCount(), ours.failed, ours.ms_per_cycle);
    PrintGrowth("ours:    ", ours);
    if (ours.failed)
      status = 1;

    std::string output;
    TCycleFigures plain;
    if (!baseline_started) {
      std::printf("  baseline: its process could not be started (error %lu)\n", GetLastError());
      status = 1;
    } else if (const int code = FinishBaselineProcess(baseline, output);
               code != 0 || !ParseFiguresLine(output, plain)) {
      std::printf("  baseline: failed (exit code %d): %s\n", code, output.c_str());
      status = 1;
    } else {
      std::printf(
          "  baseline (the same graph and renderer without the device, its own process): after 1 "
          "cycle %.2f MB, after %d cycles %.2f MB: %+.2f MB; %d cycles without a frame; %.0f ms "
          "per cycle\n",
          Megabytes(plain.first.PrivateBytes), kCycles, Megabytes(plain.last.PrivateBytes),
          plain.GrowthMegabytes(), plain.failed, plain.ms_per_cycle);
      PrintGrowth("baseline:", plain);
      std::printf(
          "  ours minus baseline: %+.2f MB after %d cycles against after the first (warm-up "
          "%+.2f MB, steady %+.2f KB per cycle); handles %+.3f per cycle; Windows heaps %+.1f "
          "bytes in %+.3f blocks per cycle\n",
          ours.GrowthMegabytes() - plain.GrowthMegabytes(), kCycles,
          ours.WarmUpMegabytes() - plain.WarmUpMegabytes(),
          ours.SteadyKilobytesPerCycle() - plain.SteadyKilobytesPerCycle(),
          ours.HandlesPerCycle() - plain.HandlesPerCycle(),
          ours.HeapBytesPerCycle() - plain.HeapBytesPerCycle(),
          ours.HeapBlocksPerCycle() - plain.HeapBlocksPerCycle());
    }
    camera->SetOnSampleBufferReady(nullptr);
  }
  imaging::TCanvasManager::UnInitialize();
  runtime::DoneThreadModule();
  CoUninitialize();
  return status;
}
