#include "app/camera/start_failure_reason.h"
#include "capture/linux/linux_video_capture_device.h"

namespace app {

std::string StartFailureReason(const capture::TVideoCaptureDevice& camera) {
  const auto* linux_camera = dynamic_cast<const capture::TLinuxVideoCaptureDevice*>(&camera);
  return linux_camera != nullptr ? linux_camera->LastStartError() : std::string();
}

}  // namespace app
