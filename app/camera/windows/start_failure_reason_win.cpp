#include "app/camera/start_failure_reason.h"
#include "capture/windows/windows_video_capture_device.h"

namespace app {

std::string StartFailureReason(const capture::TVideoCaptureDevice& camera) {
  const auto* windows_camera =
      dynamic_cast<const capture::windows::TWindowsVideoCaptureDevice*>(&camera);
  return windows_camera != nullptr ? windows_camera->LastStartError() : std::string();
}

}  // namespace app
