#pragma once

// Counters of the running process for leak checks in tests and benchmarks: its open handles,
// the busy bytes and blocks of its Windows heaps, and its committed private memory. Each call
// reads the process's state anew. Any thread; the heap walk locks each heap while it reads it,
// so other threads' allocations wait for it.

#include <cstdint>

namespace capture::testing_support {

struct TProcessCounters {
  // Open handles of the process; -1 when the system cannot tell.
  std::int64_t Handles = -1;
  // Bytes and blocks in use in every heap of the process (the Windows side's own allocations).
  std::uint64_t HeapBytes = 0;
  std::int64_t HeapBlocks = 0;
  // Committed private memory: PrivateUsage, or PagefileUsage where the system leaves that 0
  // (Wine, which counts the process's resident anonymous memory there, native libraries'
  // allocations included).
  std::uint64_t PrivateBytes = 0;

  static TProcessCounters Sample();
};

// Threads of the process alive now (a thread that has ended, its clean-up done, is not).
std::int64_t ProcessThreadCount();

// GetProcessHandleCount, or, where that answers 0 (Wine), the process's entries in the
// system's handle table; -1 when neither can tell.
std::int64_t ProcessHandleCount();

}  // namespace capture::testing_support
