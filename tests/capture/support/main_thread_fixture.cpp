#include "capture/support/main_thread_fixture.h"

#include <mutex>

namespace capture_test {

void WaitForPendingCalls(std::size_t count) {
  std::unique_lock<std::recursive_mutex> lock(runtime::ThreadLock());
  runtime::MainThreadServeCondition().wait(lock,
                                           [count] { return runtime::SyncListCount() >= count; });
}

}  // namespace capture_test
