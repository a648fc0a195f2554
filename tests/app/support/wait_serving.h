#pragma once

#include <chrono>
#include <functional>

namespace e2e {

// Waits until `done` holds, calling `serve` between looks (it serves the test's own windows and
// waits a little, e.g. up to 20 ms); false when `limit` passes first. The limit only bounds a
// failure: a passing test never waits it out.
bool WaitServing(const std::function<bool()>& done, std::chrono::milliseconds limit,
                 const std::function<void()>& serve);

}  // namespace e2e
