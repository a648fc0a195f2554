#include <mutex>

#include "runtime/main_thread_call_queue.h"
#include "runtime/main_thread_wait.h"

namespace runtime {

// Both events are set under ThreadLock with MainThreadServeCondition notified, so looking at
// them under the lock and sleeping on the condition loses no wake-up.
void SleepOnMainThread(const TEvent& own) {
  std::unique_lock<std::recursive_mutex> lock(ThreadLock());
  MainThreadServeCondition().wait(lock, [&own] { return own.IsSet() || SyncEvent().IsSet(); });
}

}  // namespace runtime
