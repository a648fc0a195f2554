// Round trip of a main-thread call with the real platform of this target: a worker calls
// TThread::Synchronize, the main loop (sleeping in WaitMessage between calls) wakes and runs
// the call, the worker resumes. Printed next to a plain condition-variable ping-pong between
// two threads, measured in the same run as the baseline. Reports figures; asserts nothing.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "runtime/application.h"
#include "runtime/platform.h"
#include "runtime/thread.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kWarmUp = 500;
constexpr int kRoundTrips = 20000;

struct Figures {
  double median_us;
  double p99_us;
};

Figures Summarise(std::vector<double> samples_us) {
  std::sort(samples_us.begin(), samples_us.end());
  auto at = [&](double q) {
    const auto index = static_cast<std::size_t>(q * static_cast<double>(samples_us.size() - 1));
    return samples_us[index];
  };
  return {at(0.5), at(0.99)};
}

double MicrosecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

// Baseline: two threads handing a turn back and forth through a mutex and a condition.
std::vector<double> PingPong() {
  std::mutex mutex;
  std::condition_variable changed;
  int turn = 0;  // 0: the measuring thread's turn, 1: the partner's; -1: stop
  std::thread partner([&] {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      changed.wait(lock, [&] { return turn != 0; });
      if (turn < 0)
        return;
      turn = 0;
      changed.notify_all();
    }
  });
  std::vector<double> samples;
  samples.reserve(kRoundTrips);
  for (int i = 0; i < kWarmUp + kRoundTrips; ++i) {
    const Clock::time_point start = Clock::now();
    {
      std::unique_lock<std::mutex> lock(mutex);
      turn = 1;
      changed.notify_all();
      changed.wait(lock, [&] { return turn == 0; });
    }
    if (i >= kWarmUp)
      samples.push_back(MicrosecondsSince(start));
  }
  {
    std::lock_guard<std::mutex> lock(mutex);
    turn = -1;
  }
  changed.notify_all();
  partner.join();
  return samples;
}

// The measured case: Synchronize from a worker while the main thread runs Application->Run.
std::vector<double> SynchronizeRoundTrips(long& calls_run) {
  std::vector<double> samples;
  samples.reserve(kRoundTrips);
  std::thread worker([&] {
    for (int i = 0; i < kWarmUp + kRoundTrips; ++i) {
      const Clock::time_point start = Clock::now();
      runtime::TThread::Synchronize(nullptr, [&] { ++calls_run; });
      if (i >= kWarmUp)
        samples.push_back(MicrosecondsSince(start));
    }
    runtime::TThread::Queue(nullptr, [] { runtime::Application->Terminate(); });
  });
  runtime::Application->Run();
  worker.join();
  return samples;
}

void Print(const char* name, const Figures& f) {
  std::printf("%-34s median %8.1f us   p99 %8.1f us\n", name, f.median_us, f.p99_us);
}

}  // namespace

int main() {
  runtime::InitThreadModule();
  int status = 0;
  {
    std::unique_ptr<runtime::TPlatform> platform = runtime::CreatePlatform();
    const Figures baseline = Summarise(PingPong());
    long calls_run = 0;
    const Figures sync = Summarise(SynchronizeRoundTrips(calls_run));
    runtime::RunExitProcs();

    std::printf("Synchronize round trip on %s, %d round trips after %d warm-up\n",
                std::string(platform->ClassName()).c_str(), kRoundTrips, kWarmUp);
    Print("condition-variable ping-pong", baseline);
    Print("Synchronize with the main loop", sync);
    const double ratio = sync.median_us / baseline.median_us;
    std::printf("median ratio (Synchronize / ping-pong): %.2f\n", ratio);
    std::printf("goal median within 1.5x of ping-pong: %s\n", ratio <= 1.5 ? "met" : "NOT met");
    std::printf("goal p99 under 1 ms: %s\n", sync.p99_us < 1000.0 ? "met" : "NOT met");
    if (calls_run != kWarmUp + kRoundTrips) {
      std::printf("error: %ld calls ran, expected %d\n", calls_run, kWarmUp + kRoundTrips);
      status = 1;
    }
  }
  runtime::DoneThreadModule();
  return status;
}
