// Round trip of a main-thread call with the real platform of this target: a worker calls
// TThread::Synchronize and the main thread runs the call, the worker resumes; once with the
// main thread in its loop (sleeping in WaitMessage between calls, woken by the posted
// wake-up), once with the main thread waiting for the worker in TThread::WaitFor (the
// main-thread wait: on Windows MsgWaitForMultipleObjects on the call queue's event). Printed
// next to a plain condition-variable ping-pong between two threads, measured in the same run
// as the baseline. Reports figures; asserts nothing.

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

// The second case: the main thread waits for a thread that synchronizes again and again.
class TSynchronizingThread final : public runtime::TThread {
 public:
  TSynchronizingThread(std::vector<double>& samples, long& calls_run)
      : samples_(samples), calls_run_(calls_run) {}

 protected:
  void Execute() override {
    for (int i = 0; i < kWarmUp + kRoundTrips; ++i) {
      const Clock::time_point start = Clock::now();
      Synchronize(runtime::TThreadProcedure([this] { ++calls_run_; }));
      if (i >= kWarmUp)
        samples_.push_back(MicrosecondsSince(start));
    }
  }

 private:
  std::vector<double>& samples_;  // not owning; read after the thread has ended
  long& calls_run_;               // not owning; written on the main thread only
};

std::vector<double> RoundTripsWhileWaitingFor(long& calls_run) {
  std::vector<double> samples;
  samples.reserve(kRoundTrips);
  auto thread = runtime::MakeThread<TSynchronizingThread>(samples, calls_run);
  thread.Start();
  thread->WaitFor();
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
    long calls_in_loop = 0;
    const Figures in_loop = Summarise(SynchronizeRoundTrips(calls_in_loop));
    runtime::RunExitProcs();
    long calls_in_wait = 0;
    const Figures in_wait = Summarise(RoundTripsWhileWaitingFor(calls_in_wait));

    std::printf("Synchronize round trip on %s, %d round trips after %d warm-up\n",
                std::string(platform->ClassName()).c_str(), kRoundTrips, kWarmUp);
    Print("condition-variable ping-pong", baseline);
    Print("Synchronize with the main loop", in_loop);
    Print("Synchronize while main waits", in_wait);
    const double ratio = in_loop.median_us / baseline.median_us;
    const double wait_ratio = in_wait.median_us / baseline.median_us;
    std::printf("median ratio (Synchronize with the main loop / ping-pong): %.2f\n", ratio);
    std::printf("median ratio (Synchronize while main waits / ping-pong): %.2f\n", wait_ratio);
    std::printf("goal median within 1.5x of ping-pong: %s\n", ratio <= 1.5 ? "met" : "NOT met");
    std::printf("goal p99 under 1 ms: %s\n", in_loop.p99_us < 1000.0 ? "met" : "NOT met");
    for (const long calls : {calls_in_loop, calls_in_wait}) {
      if (calls != kWarmUp + kRoundTrips) {
        std::printf("error: %ld calls ran, expected %d\n", calls, kWarmUp + kRoundTrips);
        status = 1;
      }
    }
  }
  runtime::DoneThreadModule();
  return status;
}
