#include <sys/syscall.h>
#include <unistd.h>

#include "runtime/main_thread_call_queue.h"

namespace runtime {

std::uint32_t CurrentThreadId() {
  // The kernel's thread id (what debuggers and /proc show), not the pthread handle.
  return static_cast<std::uint32_t>(::syscall(SYS_gettid));
}

}  // namespace runtime
