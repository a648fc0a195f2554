#pragma once

#include <chrono>
#include <functional>
#include <vector>

// Timing steps shared by the benchmarks: medians of interleaved runs, so that a figure and its
// baseline are measured in the same run and drift of the machine touches both alike.
namespace bench {

using Clock = std::chrono::steady_clock;

// The median of `values` (the upper one of an even count); `values` must not be empty.
double Median(std::vector<double> values);

double Seconds(Clock::duration d);
double Milliseconds(Clock::duration d);

// Median wall times, in seconds, of a baseline and of the code measured against it.
struct TTimePair {
  double baseline;
  double measured;
};

// Calls `baseline` and `body` once each to warm up, then `runs` times each in turn; their
// median wall times.
TTimePair CompareInterleaved(int runs, const std::function<void()>& baseline,
                             const std::function<void()>& body);

}  // namespace bench
