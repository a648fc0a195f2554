#include <windows.h>

#include "runtime/thread.h"

namespace runtime {

std::uint32_t CurrentThreadId() {
  return static_cast<std::uint32_t>(::GetCurrentThreadId());
}

}  // namespace runtime
