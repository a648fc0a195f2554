#pragma once

#include <string>

namespace bench {

// Makes a 1920x1080 test camera of the target known before the device registry is first made
// (the GStreamer test camera on Linux, a 1920x1080 YUY2 virtual camera through DirectShow on
// Windows) and returns its name; empty when it cannot be added. Main thread.
std::string AddBenchCamera();

}  // namespace bench
