#include "capture/windows/virtual_test_cameras.h"

#include <utility>

#include "capture/device/capture_device_manager.h"
#include "capture/windows/virtual_camera_moniker.h"
#include "capture/windows/windows_video_capture_device.h"

namespace capture::windows {

namespace {

// A device class for the test camera at `index` (class references carry no state).
template <std::size_t index>
TCaptureDevicePtr<> MakeTestCamera(TCaptureDeviceManager* manager, bool is_default) {
  auto instance = VirtualTestCameraInstances().at(index);
  return MakeCaptureDevice<TWindowsVideoCaptureDevice>(manager, is_default,
                                                       MakeVirtualCameraMoniker(instance));
}

}  // namespace

std::vector<virtual_camera::TVirtualCameraInstance> VirtualTestCameraInstances() {
  auto instances = virtual_camera::DefaultVirtualCameraInstances();
  virtual_camera::TVirtualCameraInstance busy;
  busy.key = "VirtualCameraBusy";
  busy.friendly_name = "Virtual Camera (busy)";
  busy.device_path = "virtual-camera:busy";
  busy.description = "A camera that another program is using";
  busy.config.fault = virtual_camera::TVirtualCameraFault::FailDelivery;
  busy.config.fault_code = 0x800705AA;
  instances.push_back(std::move(busy));
  virtual_camera::TVirtualCameraInstance silent;
  silent.key = "VirtualCameraSilent";
  silent.friendly_name = "Virtual Camera (silent)";
  silent.device_path = "virtual-camera:silent";
  silent.description = "A camera that starts and never sends a frame";
  silent.config.fault = virtual_camera::TVirtualCameraFault::NoFrames;
  instances.push_back(std::move(silent));
  return instances;
}

void RegisterVirtualTestCameras() {
  TCaptureDeviceManager::RegisterCaptureDeviceClass(&MakeTestCamera<0>);
  TCaptureDeviceManager::RegisterCaptureDeviceClass(&MakeTestCamera<1>);
  TCaptureDeviceManager::RegisterCaptureDeviceClass(&MakeTestCamera<2>);
  TCaptureDeviceManager::RegisterCaptureDeviceClass(&MakeTestCamera<3>);
}

}  // namespace capture::windows
