#include "capture/device/platform_capture_device_manager.h"

#include "capture/windows/windows_capture_device_manager.h"

namespace capture {

// The registry of this target: the devices of the system device enumerator.
std::unique_ptr<TCaptureDeviceManager> CreatePlatformCaptureDeviceManager() {
  return std::make_unique<windows::TWindowsCaptureDeviceManager>();
}

void PreparePlatformCapture() {}

void FinishPreparingPlatformCapture() {}

}  // namespace capture
