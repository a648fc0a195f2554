// Soak of the stop protocol on the target's real capture path (the test cameras of
// --test-camera): start/stop cycles of one camera with frames in flight while a second camera
// captures throughout, each stop made from a context drawn at random (seed printed):
// - outside any event, on the main thread;
// - inside the camera's own frame event (the stop is left pending; sometimes a start follows
//   at once, inside the event);
// - inside a call another thread queued, with the camera's next hand-over behind it;
// - inside a call another thread synchronized (it waits meanwhile);
// - inside the other camera's frame event.
// A watchdog reports a hang (no cycle ended for 60 s) and ends the process with 1. Prints the
// cycles per context and the time per cycle.
// Memory is checked for growth per cycle, not against the start: the platform's own pools (the
// Direct3D device's under Wine) fill over the first few hundred cycles and then stay, which
// leaves a plateau above the start that is no leak. Resident memory is sampled along the run;
// the warm-up is the shortest first part (at most half the cycles) after which it grows by at
// most kSettledBytesPerCycle per cycle (least-squares slope), and the run is flat when after it
// memory grows by at most kFlatBytesPerCycle per cycle. Printed: the warm-up's length, the slope
// and ratio after it, and beside them the whole-run figure. Not flat, a hang or a failed start ends
// the run with 1. Arguments: [cycles] [seed] [--keep-a-frame-per-cycle]; defaults 5000 (Linux) or
// 1000 (Windows) and a random seed. The last keeps a copy of one frame of each cycle until the end,
// a leak made on purpose to show that the check catches one.
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/system/test_cameras.h"
#include "capture/device/capture_device_manager.h"
#include "capture/device/video_capture_device.h"
#include "imaging/bitmap/bitmap.h"
#include "imaging/bitmap/canvas_manager.h"
#include "runtime/external_thread.h"
#include "runtime/main_thread_wait.h"
#include "runtime/thread.h"

#ifdef _WIN32
#include <objbase.h>
#include <psapi.h>
#include <windows.h>
#else
#include <malloc.h>
#include <unistd.h>

#include <fstream>
#endif

namespace {

using Clock = std::chrono::steady_clock;
using capture::TCaptureDeviceState;
using capture::TVideoCaptureDevice;

#ifdef _WIN32
constexpr int kDefaultCycles = 1000;
const char* const kCameraNames[] = {"Virtual Camera", "Virtual Camera (YUY2)"};
std::int64_t ResidentBytes() {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof(counters);
  GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters));
  return static_cast<std::int64_t>(counters.WorkingSetSize);
}
#else
constexpr int kDefaultCycles = 5000;  // ~2.5 min here; 10,000 by argument
const char* const kCameraNames[] = {"Test Camera YUY2", "Test Camera UYVY"};
std::int64_t ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  std::int64_t size = 0;
  std::int64_t resident = 0;
  statm >> size >> resident;
  return resident * sysconf(_SC_PAGESIZE);
}
// Bytes of the heap in use (what the allocator holds minus what it keeps free).
std::int64_t HeapInUse() {
  return static_cast<std::int64_t>(mallinfo2().uordblks);
}
#endif

// Growth per cycle after which the warm-up counts as over (the pools have filled), and growth per
// cycle that still counts as flat: both far below a frame (the smallest test camera's is 300
// KiB), the second with room above what the allocators' and the platform's own noise make of a
// slope (here up to about 2 KiB per cycle over a few hundred cycles).
constexpr double kSettledBytesPerCycle = 2048;
constexpr double kFlatBytesPerCycle = 8192;

// A sample of resident memory after a number of cycles.
struct TSample {
  int cycle;
  std::int64_t bytes;
};

// Least-squares growth per cycle of `samples` from `first` on, in bytes.
double Slope(const std::vector<TSample>& samples, std::size_t first) {
  const double n = static_cast<double>(samples.size() - first);
  double sum_x = 0;
  double sum_y = 0;
  for (std::size_t i = first; i < samples.size(); ++i) {
    sum_x += samples[i].cycle;
    sum_y += static_cast<double>(samples[i].bytes);
  }
  const double mean_x = sum_x / n;
  const double mean_y = sum_y / n;
  double xx = 0;
  double xy = 0;
  for (std::size_t i = first; i < samples.size(); ++i) {
    const double dx = samples[i].cycle - mean_x;
    xx += dx * dx;
    xy += dx * (static_cast<double>(samples[i].bytes) - mean_y);
  }
  return xx > 0 ? xy / xx : 0.0;
}

// The memory check of a run: where its warm-up ends (the first sample after it) and the
// growth per cycle from there on.
struct TGrowth {
  std::size_t first = 0;
  double per_cycle = 0;
  bool flat = false;
};

TGrowth MeasureGrowth(const std::vector<TSample>& samples) {
  TGrowth growth;
  if (samples.size() < 2) {
    growth.flat = true;
    return growth;
  }
  // The tail after the warm-up keeps at least half of the cycles (and of the samples); without a
  // settled tail before, the warm-up is that first half.
  const std::size_t last_start = (samples.size() - 1) / 2;
  growth.first = last_start;
  for (std::size_t first = 0; first < last_start; ++first) {
    if (Slope(samples, first) <= kSettledBytesPerCycle) {
      growth.first = first;
      break;
    }
  }
  growth.per_cycle = Slope(samples, growth.first);
  growth.flat = growth.per_cycle <= kFlatBytesPerCycle;
  return growth;
}

enum class TContext : std::uint8_t { Outside, OwnEvent, QueuedCall, SynchronizedCall, OtherEvent };
constexpr std::array<const char*, 5> kContextNames = {
    "outside any event", "inside its own frame event", "inside a queued call",
    "inside a synchronized call", "inside the other camera's frame event"};

// Ends the process when no cycle has ended for a minute.
class TWatchdog {
 public:
  TWatchdog() : thread_([this] { Watch(); }) {}
  TWatchdog(const TWatchdog&) = delete;
  TWatchdog& operator=(const TWatchdog&) = delete;
  ~TWatchdog() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }
  void Progress(int cycle, TContext context) {
    std::lock_guard<std::mutex> lock(mutex_);
    cycle_ = cycle;
    context_ = context;
    ++ticks_;
  }

 private:
  void Watch() {
    std::unique_lock<std::mutex> lock(mutex_);
    std::uint64_t seen = ticks_;
    while (!done_) {
      if (!changed_.wait_for(lock, std::chrono::seconds(60),
                             [&] { return done_ || ticks_ != seen; })) {
        std::printf("HANG: cycle %d, stop %s, made no progress for 60 s\n", cycle_,
                    kContextNames[static_cast<std::size_t>(context_)]);
        std::fflush(stdout);
        std::_Exit(1);
      }
      seen = ticks_;
    }
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  bool done_ = false;                     // guarded by mutex_
  std::uint64_t ticks_ = 0;               // guarded by mutex_
  int cycle_ = 0;                         // guarded by mutex_
  TContext context_ = TContext::Outside;  // guarded by mutex_
  std::thread thread_;
};

TVideoCaptureDevice* FindCamera(const char* name) {
  return dynamic_cast<TVideoCaptureDevice*>(
      capture::TCaptureDeviceManager::InternalGetCaptureDeviceManager().GetDevicesByName(name));
}

struct TSoak {
  TSoak(TVideoCaptureDevice& c, TVideoCaptureDevice& o, unsigned seed)
      : camera(c), other(o), random(seed) {}

  TVideoCaptureDevice& camera;
  TVideoCaptureDevice& other;
  std::mt19937 random;
  std::array<int, 5> stops{};
  int failed_starts = 0;
  int restarts_in_event = 0;
  imaging::TBitmap copy;
  bool keep_a_frame = false;                            // the leak made on purpose
  std::vector<std::unique_ptr<imaging::TBitmap>> kept;  // one frame of each cycle, when so

  // The action of the camera's next frame event (cleared when taken), and of the other's.
  std::function<void()> on_frame;
  std::function<void()> on_other_frame;

  void Hook() {
    camera.SetOnSampleBufferReady([this](runtime::TObject*, std::int64_t) {
      camera.SampleBufferToBitmap(copy, true);
      if (std::function<void()> action = std::exchange(on_frame, {}))
        action();
    });
    other.SetOnSampleBufferReady([this](runtime::TObject*, std::int64_t) {
      if (std::function<void()> action = std::exchange(on_other_frame, {}))
        action();
    });
  }

  // Serves the main thread until the camera's next frame event has run `action`.
  void InNextFrame(std::function<void()> action, bool other_camera = false) {
    runtime::TMainThreadWait done;
    std::function<void()> wrapped = [&, action] {
      action();
      done.Signal();
    };
    (other_camera ? on_other_frame : on_frame) = std::move(wrapped);
    done.Wait();
  }

  // A stop made inside a call of another thread, handed over during the camera's frame event
  // so that its next hand-over comes behind it.
  void StopFromAnotherThread(bool synchronized) {
    runtime::TMainThreadWait stopped;
    const runtime::TThreadProcedure stop = [&] {
      camera.StopCapture();
      stopped.Signal();
    };
    std::thread caller;
    InNextFrame([&] {
      caller = std::thread([&] {
        if (synchronized)
          runtime::TThread::Synchronize(nullptr, stop);
        else
          runtime::TThread::Queue(nullptr, stop);
      });
      if (synchronized) {
        // Its call is queued before this event returns, ahead of the next hand-over.
        std::unique_lock<std::recursive_mutex> lock(runtime::ThreadLock());
        runtime::MainThreadServeCondition().wait(lock, [] { return runtime::SyncListCount() > 0; });
      } else {
        caller.join();
      }
    });
    stopped.Wait();
    if (caller.joinable())
      caller.join();
  }

  void Cycle(TContext context) {
    camera.StartCapture();
    if (camera.State() != TCaptureDeviceState::Capturing) {
      ++failed_starts;
      return;
    }
    InNextFrame([this] {  // a frame in, the next ones on their way
      if (keep_a_frame)
        camera.SampleBufferToBitmap(*kept.emplace_back(std::make_unique<imaging::TBitmap>()), true);
    });
    switch (context) {
      case TContext::Outside:
        camera.StopCapture();
        break;
      case TContext::OwnEvent: {
        const bool restart = random() % 2 == 0;
        InNextFrame([&] {
          camera.StopCapture();
          if (restart) {
            camera.StartCapture();  // a start right after the pending stop
            ++restarts_in_event;
          }
        });
        if (restart)
          InNextFrame([] {});  // a frame of the new start
        break;
      }
      case TContext::QueuedCall:
        StopFromAnotherThread(false);
        break;
      case TContext::SynchronizedCall:
        StopFromAnotherThread(true);
        break;
      case TContext::OtherEvent:
        InNextFrame([&] { camera.StopCapture(); }, true);
        break;
    }
    ++stops[static_cast<std::size_t>(context)];
    camera.StopCapture();  // outside every event: whatever was left pending ends
  }
};

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string_view> numbers;
  bool keep_a_frame = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--keep-a-frame-per-cycle")
      keep_a_frame = true;
    else
      numbers.push_back(arg);
  }
  const int cycles = !numbers.empty() ? std::atoi(numbers[0].data()) : kDefaultCycles;
  const unsigned seed = numbers.size() > 1
                            ? static_cast<unsigned>(std::strtoul(numbers[1].data(), nullptr, 10))
                            : std::random_device{}();
  std::printf("Stop soak: %d start/stop cycles, seed %u%s\n", cycles, seed,
              keep_a_frame ? ", keeping a frame of each cycle (a leak on purpose)" : "");
#ifdef _WIN32
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
#endif
  runtime::InitThreadModule();
  int status = 0;
  try {
    app::RegisterTestCameras();
    TVideoCaptureDevice* camera = FindCamera(kCameraNames[0]);
    TVideoCaptureDevice* other = FindCamera(kCameraNames[1]);
    if (camera == nullptr || other == nullptr) {
      std::printf("  the test cameras are missing\n");
      status = 1;
    } else {
      TSoak soak(*camera, *other, seed);
      soak.keep_a_frame = keep_a_frame;
      soak.Hook();
      other->StartCapture();
      TWatchdog watchdog;
      const int warm_up = std::min(50, cycles);
      for (int i = 0; i < warm_up; ++i) {
        const auto context = static_cast<TContext>(i % 5);
        soak.Cycle(context);
        watchdog.Progress(i, context);
      }
      soak.stops = {};
      soak.restarts_in_event = 0;
      const std::int64_t baseline = ResidentBytes();
#ifndef _WIN32
      const std::int64_t heap_baseline = HeapInUse();
#endif
      // About a hundred samples along the run, the first before its first cycle.
      const int sample_every = std::max(1, cycles / 100);
      std::vector<TSample> samples{{0, baseline}};
      const auto begin = Clock::now();
      for (int i = 0; i < cycles; ++i) {
        const auto context = static_cast<TContext>(soak.random() % 5);
        soak.Cycle(context);
        watchdog.Progress(warm_up + i, context);
        if ((i + 1) % sample_every == 0 || i + 1 == cycles)
          samples.push_back({i + 1, ResidentBytes()});
      }
      const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
      const std::int64_t after = ResidentBytes();
#ifndef _WIN32
      const std::int64_t heap_after = HeapInUse();
#endif
      other->StopCapture();
      camera->SetOnSampleBufferReady({});
      other->SetOnSampleBufferReady({});
      for (std::size_t c = 0; c < kContextNames.size(); ++c)
        std::printf("  %6d stops %s\n", soak.stops[c], kContextNames[c]);
      std::printf("  %d starts right after a pending stop; %d failed starts; 0 hangs\n",
                  soak.restarts_in_event, soak.failed_starts);
      std::printf("  %.1f s in all, %.2f ms per cycle\n", seconds,
                  cycles > 0 ? 1000.0 * seconds / cycles : 0.0);
      const TGrowth growth = MeasureGrowth(samples);
      std::printf("  resident MB along the run, every %d cycles:", std::max(1, cycles / 10));
      for (const TSample& sample : samples) {
        if (sample.cycle % std::max(1, cycles / 10) == 0)
          std::printf(" %.1f", sample.bytes / 1048576.0);
      }
      std::printf("\n");
      const TSample& settled = samples[growth.first];
      std::printf(
          "  resident memory, whole run: %.2f MB after the first %d cycles, %.2f MB after the "
          "cycles: ratio %.3f, %+.3f MB\n",
          baseline / 1048576.0, warm_up, after / 1048576.0,
          baseline > 0 ? static_cast<double>(after) / static_cast<double>(baseline) : 0.0,
          (after - baseline) / 1048576.0);
      std::printf(
          "  resident memory after a warm-up of %d cycles (%d + %d; %zu samples): %.2f MB, then "
          "%.2f MB: ratio %.3f, %+.3f KB per cycle (flat: at most %+.3f): %s\n",
          warm_up + settled.cycle, warm_up, settled.cycle, samples.size(),
          settled.bytes / 1048576.0, after / 1048576.0,
          settled.bytes > 0 ? static_cast<double>(after) / static_cast<double>(settled.bytes) : 0.0,
          growth.per_cycle / 1024.0, kFlatBytesPerCycle / 1024.0,
          growth.flat ? "flat" : "NOT FLAT (grows per cycle)");
#ifndef _WIN32
      std::printf("  heap in use %.2f MB after the warm-up, %.2f MB after the cycles: %+.3f MB\n",
                  heap_baseline / 1048576.0, heap_after / 1048576.0,
                  (heap_after - heap_baseline) / 1048576.0);
#endif
      std::printf("  thread objects of foreign threads: %zu\n", runtime::ExternalThreadCount());
      if (soak.failed_starts > 0 || !growth.flat)
        status = 1;
    }
    capture::TCaptureDeviceManager::UnInitialize();
  } catch (const std::exception& e) {
    std::printf("  failed: %s\n", e.what());
    status = 1;
  }
  runtime::DoneThreadModule();
  imaging::TCanvasManager::UnInitialize();
#ifdef _WIN32
  CoUninitialize();
#endif
  return status;
}
