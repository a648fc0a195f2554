#include "runtime/main_thread_wait.h"

#include <exception>
#include <mutex>
#include <thread>

#include "runtime/thread.h"

namespace runtime {

void TMainThreadWait::Signal() {
  std::lock_guard<std::recursive_mutex> lock(ThreadLock());
  signalled_ = true;
  // Wake every main-thread wait; each looks at its own flag. Nothing of this object is
  // touched after the lock is given up (the waiter may destroy it at once).
  MainThreadServeCondition().notify_all();
}

bool TMainThreadWait::Signalled() const {
  std::lock_guard<std::recursive_mutex> lock(ThreadLock());
  return signalled_;
}

void TMainThreadWait::Wait() {
  const std::uint32_t main_id = MainThreadID();
  const bool on_main_thread = main_id != 0 && CurrentThreadId() == main_id;
  std::unique_lock<std::recursive_mutex> lock(ThreadLock());
  while (!signalled_) {
    if (on_main_thread && SyncListCount() > 0) {
      lock.unlock();
      CheckSynchronize(0);
      lock.lock();
      continue;
    }
    // Woken by "call added" (the hand-over notifies this condition) or by Signal.
    MainThreadServeCondition().wait(lock);
  }
}

void RunAndServeMainThread(const std::function<void()>& blocking_work) {
  const std::uint32_t main_id = MainThreadID();
  if (main_id == 0 || CurrentThreadId() != main_id) {
    blocking_work();
    return;
  }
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
