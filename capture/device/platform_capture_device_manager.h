#pragma once

#include <memory>

namespace capture {

class TCaptureDeviceManager;

// The registry of the target this build is for, filled in its constructor; null when the target
// has none. Defined once per target (capture/windows, capture/linux); called only by
// TCaptureDeviceManager::InternalGetCaptureDeviceManager, the one place of registration.
std::unique_ptr<TCaptureDeviceManager> CreatePlatformCaptureDeviceManager();

}  // namespace capture
