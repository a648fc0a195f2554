#pragma once

#include <functional>
#include <memory>

#include "benchmarks/support/bench_timing.h"
#include "runtime/platform.h"

// The program around a benchmark of the camera program's own paths, on the main thread.
namespace bench {

// Runs the application's loop passes (a message, or the idle step that sleeps until the next
// one) until `done` holds; false when `limit` passes first. A ticking timer bounds each sleep.
bool PumpUntil(const std::function<bool()>& done, Clock::duration limit);

// Runs `body` as the program runs its entry: on the platform `create_platform` makes, with the
// program's codec and capture modules around it. An exception from `body` is printed as
// "NAME: what" and fails the run. The exit status: `body`'s when not 0, else the program's.
int RunBenchProgram(const std::function<std::unique_ptr<runtime::TPlatform>()>& create_platform,
                    const char* name, const std::function<int()>& body);

}  // namespace bench
