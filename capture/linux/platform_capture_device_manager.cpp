#include "capture/device/platform_capture_device_manager.h"

#include "capture/device/capture_device_manager.h"

namespace capture {

// The registry of this target. For now the base registry, empty: no back end lists devices yet.
std::unique_ptr<TCaptureDeviceManager> CreatePlatformCaptureDeviceManager() {
  return std::make_unique<TCaptureDeviceManager>();
}

}  // namespace capture
