#include "capture/device/platform_capture_device_manager.h"

#include "capture/windows/windows_capture_device_manager.h"

namespace capture {

// The registry of this target: the devices of the system device enumerator.
std::unique_ptr<TCaptureDeviceManager> CreatePlatformCaptureDeviceManager() {
  return std::make_unique<windows::TWindowsCaptureDeviceManager>();
}

// Nothing is prepared on this target: the device enumerator's libraries are loaded by the
// enumeration itself, on the main thread. Loaded on a thread of their own while the platform
// was being made, they held the system's loader lock, which the main thread's first window
// waits for (its input method is loaded then): the wait only moved, and the window came later
// by that thread's start and stop.
void PreparePlatformCapture() {}

void FinishPreparingPlatformCapture() {}

}  // namespace capture
