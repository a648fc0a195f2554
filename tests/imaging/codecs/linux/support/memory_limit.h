#pragma once

#include <sys/resource.h>

#include <cstdint>
#include <cstdio>
#include <string>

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

}  // namespace imaging_test
