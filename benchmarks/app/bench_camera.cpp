#include "benchmarks/app/bench_camera.h"

#include <string_view>

#include "capture/device/capture_device_manager.h"

#ifdef _WIN32
#include "capture/windows/virtual_camera/virtual_camera_registry.h"
#include "capture/windows/virtual_camera_moniker.h"
#include "capture/windows/windows_video_capture_device.h"
#else
#include "capture/linux/test_camera_provider.h"
#endif

namespace bench {

namespace {

#ifdef _WIN32
capture::virtual_camera::TVirtualCameraInstance BenchCameraInstance() {
  capture::virtual_camera::TVirtualCameraInstance instance;
  instance.key = "SnapBench";
  instance.friendly_name = "Virtual Camera (YUY2 1920x1080)";
  instance.device_path = "virtual-camera:snap-bench";
  instance.config.format = {capture::virtual_camera::TPatternFormat::YUY2, 1920, 1080, 30};
  return instance;
}

capture::TCaptureDevicePtr<> MakeBenchCamera(capture::TCaptureDeviceManager* manager,
                                             bool is_default) {
  return capture::MakeCaptureDevice<capture::windows::TWindowsVideoCaptureDevice>(
      manager, is_default, capture::windows::MakeVirtualCameraMoniker(BenchCameraInstance()));
}
#endif

}  // namespace

#ifdef _WIN32
std::string AddBenchCamera() {
  capture::TCaptureDeviceManager::RegisterCaptureDeviceClass(&MakeBenchCamera);
  return BenchCameraInstance().friendly_name;
}
#else
std::string AddBenchCamera() {
  if (!capture::RegisterTestCameraProvider())
    return {};
  for (const capture::TTestCameraSetup& setup : capture::TestCameras()) {
    const std::string caps = setup.caps;
    if (setup.fault == capture::TTestCameraFault::None &&
        std::string_view(setup.device_class) == "Video/Source" &&
        caps.find("width=1920,height=1080") != std::string::npos)
      return setup.name;
  }
  return {};
}
#endif

}  // namespace bench
