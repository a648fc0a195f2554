// The Windows capture path under Wine with the virtual camera (640x480 RGB32 at 30 frames per
// second), through the capture graph builder, VMR-9 and Direct3D 9:
// 1. frames delivered to the main thread (frame events, each copying the frame into a bitmap
//    as the window does) out of frames presented to the grabber, over 10 s with an otherwise
//    idle main thread; the presented frames are the baseline of the same run;
// 2. the process's private memory after 1,000 start/stop cycles (each waiting for a frame)
//    against after the first, and its steady growth per cycle after the tenth (every start has
//    new renderer threads; the call queue keeps one thread object per foreign thread that used
//    it, whose count is printed too).
// Reports figures; asserts nothing.

#include <windows.h>
// psapi.h needs windows.h first.
#include <psapi.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <mutex>

#include "capture/device/capture_device.h"
#include "capture/windows/shared_d3d9_device.h"
#include "capture/windows/virtual_camera/virtual_camera_registry.h"
#include "capture/windows/virtual_camera_moniker.h"
#include "capture/windows/windows_video_capture_device.h"
#include "imaging/bitmap/bitmap.h"
#include "imaging/bitmap/canvas_manager.h"
#include "runtime/thread.h"

namespace {

using Clock = std::chrono::steady_clock;
using capture::TCaptureDeviceState;
using capture::windows::TWindowsVideoCaptureDevice;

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

// The process's committed private memory (PrivateUsage; Wine leaves it 0 and reports the same
// commit charge as PagefileUsage).
double PrivateMegabytes() {
  // Direct3D frees resources on its own thread: let it finish what it was given first.
  if (IDirect3DDevice9* device = capture::windows::GetSharedDevice()) {
    IDirect3DQuery9* query = nullptr;
    if (SUCCEEDED(device->CreateQuery(D3DQUERYTYPE_EVENT, &query))) {
      query->Issue(D3DISSUE_END);
      while (query->GetData(nullptr, 0, D3DGETDATA_FLUSH) == S_FALSE) {
      }
      query->Release();
    }
  }
  PROCESS_MEMORY_COUNTERS_EX counters{};
  counters.cb = sizeof counters;
  GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                       sizeof counters);
  const SIZE_T bytes = counters.PrivateUsage != 0 ? counters.PrivateUsage : counters.PagefileUsage;
  return static_cast<double>(bytes) / (1024.0 * 1024.0);
}

}  // namespace

int main() {
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)))
    return 1;
  runtime::InitThreadModule();
  int status = 0;
  {
    capture::virtual_camera::TVirtualCameraInstance instance;
    instance.key = "Bench";
    instance.friendly_name = "Bench camera";
    instance.device_path = "virtual-camera:bench";
    instance.config.format = {capture::virtual_camera::TPatternFormat::RGB32, 640, 480, 30};
    auto camera = capture::MakeCaptureDevice<TWindowsVideoCaptureDevice>(
        nullptr, true, capture::windows::MakeVirtualCameraMoniker(instance));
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
      Serve([&] { return events > 0; }, Clock::now() + std::chrono::seconds(30));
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

    // 2. Private memory over 1,000 start/stop cycles.
    constexpr int kCycles = 1000;
    double after_first = 0;
    double after_ten = 0;
    int failed = 0;
    const auto started = Clock::now();
    for (int cycle = 1; cycle <= kCycles; ++cycle) {
      const std::uint64_t before = events;
      camera->StartCapture();
      if (camera->State() != TCaptureDeviceState::Capturing ||
          !Serve([&] { return events > before; }, Clock::now() + std::chrono::seconds(30)))
        ++failed;
      camera->StopCapture();
      if (cycle == 1)
        after_first = PrivateMegabytes();
      if (cycle == 10)
        after_ten = PrivateMegabytes();
    }
    const double after_all = PrivateMegabytes();
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    std::printf(
        "private memory after 1 start/stop cycle %.2f MB, after %d cycles %.2f MB: %+.2f MB "
        "(ratio %.3f; goal flat within 2 MB); from cycle 10 on %+.2f KB per cycle, with %zu "
        "thread objects of foreign threads kept by the call queue; %d cycles without a frame; "
        "%.0f ms per cycle\n",
        after_first, kCycles, after_all, after_all - after_first,
        after_first > 0 ? after_all / after_first : 0.0,
        1024.0 * (after_all - after_ten) / (kCycles - 10), runtime::ExternalThreadCount(), failed,
        1000.0 * seconds / kCycles);
    if (failed)
      status = 1;
    camera->SetOnSampleBufferReady(nullptr);
  }
  imaging::TCanvasManager::UnInitialize();
  runtime::DoneThreadModule();
  CoUninitialize();
  return status;
}
