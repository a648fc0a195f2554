#pragma once

#include <memory>

namespace capture {

class TCaptureDeviceManager;

// The registry of the target this build is for, filled in its constructor; null when the target
// has none. Defined once per target (capture/windows, capture/linux); called only by
// TCaptureDeviceManager::InternalGetCaptureDeviceManager, the one place of registration.
std::unique_ptr<TCaptureDeviceManager> CreatePlatformCaptureDeviceManager();

// Start-up work of the target's back end that the registry will need and that does not need the
// main thread (loading its libraries and plugins), begun on a thread of its own so that it runs
// while the window is being made; it enumerates no device. FinishPreparingPlatformCapture waits
// for it to end; a second Prepare, or a Finish without a Prepare, does nothing. Main thread.
void PreparePlatformCapture();
void FinishPreparingPlatformCapture();

}  // namespace capture
