#pragma once

#include <string>

namespace capture {
class TVideoCaptureDevice;
}

namespace app {

// Why the last start of `camera` failed, as far as its back end can tell (for example that
// another program is using the camera); empty when it cannot tell. Per target (camera/linux,
// camera/windows): the portable device keeps no reason, the platform devices do. Main thread.
std::string StartFailureReason(const capture::TVideoCaptureDevice& camera);

}  // namespace app
