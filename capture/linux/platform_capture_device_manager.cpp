#include "capture/device/platform_capture_device_manager.h"

#include "capture/linux/linux_capture_device_manager.h"

namespace capture {

// The registry of the Linux target: the devices GStreamer's device monitor lists.
std::unique_ptr<TCaptureDeviceManager> CreatePlatformCaptureDeviceManager() {
  return std::make_unique<TLinuxCaptureDeviceManager>();
}

}  // namespace capture
