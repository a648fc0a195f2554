#pragma once

#include <sys/resource.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "imaging/bitmap/bitmap_surface.h"

namespace imaging_test {

// Whether the process runs under a sanitizer, whose shadow memory a data-size limit would
// count: such builds cannot limit memory this way (their own allocator limits do the job).
constexpr bool kSanitized =
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
    true;
#else
    false;
#endif
#else
    false;
#endif

// The process's data size now (resident and reserved heap), in bytes, from /proc/self/statm.
inline int64_t DataBytes() {
  std::FILE* f = std::fopen("/proc/self/statm", "r");
  if (f == nullptr)
    return 0;
  long size = 0, resident = 0, shared = 0, text = 0, lib = 0, data = 0;
  const int n =
      std::fscanf(f, "%ld %ld %ld %ld %ld %ld", &size, &resident, &shared, &text, &lib, &data);
  std::fclose(f);
  return n == 6 ? static_cast<int64_t>(data) * 4096 : 0;
}

// Limits the data size of this process to what it uses now plus `extra` bytes, so that any
// larger allocation fails. For a child process of a death test (EXPECT_EXIT), never for the
// test process itself.
inline void LimitDataSize(int64_t extra) {
  const rlim_t limit = static_cast<rlim_t>(DataBytes() + extra);
  const rlimit value{limit, limit};
  setrlimit(RLIMIT_DATA, &value);
}

// A "Vm...:" figure of /proc/self/status (VmPeak, VmSize, VmHWM, VmRSS) in bytes; 0 if absent.
inline int64_t StatusBytes(const char* field) {
  std::FILE* f = std::fopen("/proc/self/status", "r");
  if (f == nullptr)
    return 0;
  char line[256];
  int64_t bytes = 0;
  const size_t length = std::strlen(field);
  while (std::fgets(line, sizeof line, f) != nullptr) {
    if (std::strncmp(line, field, length) == 0 && line[length] == ':') {
      bytes = std::strtoll(line + length + 1, nullptr, 10) * 1024;
      break;
    }
  }
  std::fclose(f);
  return bytes;
}

// The most memory a piece of work made the process hold, measured from outside the allocator:
// address space reserved (which an allocation costs even where its pages are never touched) and
// pages resident. Made before the work, read after it; for a child process of a death test.
class TPeakMemory {
 public:
  TPeakMemory() {
    // Writing 5 to clear_refs resets the resident high-water mark to the resident size now.
    if (std::FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
      std::fputs("5", f);
      std::fclose(f);
    }
    size_before_ = StatusBytes("VmSize");
    resident_before_ = StatusBytes("VmRSS");
  }
  // Growth of the peak address space and of the peak resident size since construction. The
  // address-space figure counts from the size at construction, so a higher peak inherited from
  // the parent can only overstate it.
  int64_t ReservedGrowth() const { return StatusBytes("VmPeak") - size_before_; }
  int64_t ResidentGrowth() const { return StatusBytes("VmHWM") - resident_before_; }

 private:
  int64_t size_before_ = 0;
  int64_t resident_before_ = 0;
};

// For a death test's child (EXPECT_EXIT with ExitedWithCode(0)): loads a picture into a surface
// through `load` (bool(TBitmapSurface&)) while the process's peak memory is watched, prints
// the peaks on standard error and exits: 0 when the load gave `loads` (true: a picture, false:
// a refusal) and neither peak grew by `budget` bytes, 1 for the other result, 2 when the load
// raised, 3 over the budget.
template <class Load>
[[noreturn]] void LoadWithinBudgetAndExit(const Load& load, bool loads, int64_t budget) {
  const TPeakMemory peak;
  imaging::TBitmapSurface surface;
  bool loaded = false;
  try {
    loaded = load(surface);
  } catch (...) {
    std::_Exit(2);
  }
  const int64_t reserved = peak.ReservedGrowth();
  const int64_t resident = peak.ResidentGrowth();
  std::fprintf(stderr, "peak %lld MiB reserved, %lld MiB resident\n",
               static_cast<long long>(reserved >> 20), static_cast<long long>(resident >> 20));
  if (loaded != loads)
    std::_Exit(1);
  std::_Exit(reserved < budget && resident < budget ? 0 : 3);
}

}  // namespace imaging_test
