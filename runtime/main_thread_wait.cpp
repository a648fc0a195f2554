#include "runtime/main_thread_wait.h"

#include <exception>
#include <mutex>
#include <thread>

#include "runtime/callback_guard.h"
#include "runtime/main_thread_call_queue.h"

namespace runtime {

namespace {

bool OnMainThread() {
  const std::uint32_t main_id = MainThreadID();
  return main_id != 0 && CurrentThreadId() == main_id;
}

}  // namespace

void TMainThreadWait::Signal() {
  // Under ThreadLock, so that a main-thread wait between its look at the event and its sleep
  // cannot miss the wake-up.
  std::lock_guard<std::recursive_mutex> lock(ThreadLock());
  done_.SetEvent();
  MainThreadServeCondition().notify_all();
}

bool TMainThreadWait::Signalled() const {
  return done_.IsSet();
}

void TMainThreadWait::Wait() {
  if (!OnMainThread()) {
    done_.WaitFor();
    return;
  }
  while (!done_.IsSet()) {
    // A call was added since the last look (CheckSynchronize resets the event).
    if (SyncEvent().IsSet()) {
      CheckSynchronize(0);
      continue;
    }
    SleepOnMainThread(done_);
    // Errors of the sent messages just let through are reported as soon as they return.
    ReportCallbackErrors();
  }
}

void RunAndServeMainThread(const std::function<void()>& blocking_work,
                           const std::vector<std::uint32_t>& waited_threads) {
  if (!OnMainThread()) {
    blocking_work();
    return;
  }
  for (std::uint32_t id : waited_threads)
    CheckCanWaitForThread(id);
  TMainThreadWait done;
  std::exception_ptr failure;
  std::thread helper([&] {
    try {
      blocking_work();
    } catch (...) {
      failure = std::current_exception();
    }
    done.Signal();
  });
  done.Wait();
  helper.join();
  if (failure)
    std::rethrow_exception(failure);
}

}  // namespace runtime
