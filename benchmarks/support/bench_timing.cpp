#include "benchmarks/support/bench_timing.h"

#include <algorithm>

namespace bench {

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

double Seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

double Milliseconds(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

TTimePair CompareInterleaved(int runs, const std::function<void()>& baseline,
                             const std::function<void()>& body) {
  baseline();
  body();
  std::vector<double> base_times;
  std::vector<double> body_times;
  const auto time = [](const std::function<void()>& f) {
    const auto start = Clock::now();
    f();
    return Seconds(Clock::now() - start);
  };
  for (int i = 0; i < runs; ++i) {
    base_times.push_back(time(baseline));
    body_times.push_back(time(body));
  }
  return {Median(std::move(base_times)), Median(std::move(body_times))};
}

}  // namespace bench
