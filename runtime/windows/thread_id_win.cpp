#include <windows.h>

#include "runtime/main_thread_call_queue.h"

namespace runtime {

std::uint32_t CurrentThreadId() {
  return static_cast<std::uint32_t>(::GetCurrentThreadId());
}

}  // namespace runtime
