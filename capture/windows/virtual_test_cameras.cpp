#include "capture/windows/virtual_test_cameras.h"

#include <cstdint>
#include <string>
#include <utility>

#include "capture/device/capture_device_manager.h"
#include "capture/windows/virtual_camera_moniker.h"
#include "capture/windows/windows_video_capture_device.h"

namespace capture::windows {

namespace {

// Whether the registry already lists a camera with this device path (the virtual camera
// registered with the system lists its cameras under their own paths).
bool Listed(const TCaptureDeviceManager& manager, const std::string& device_path) {
  for (std::int32_t i = 0; i < manager.GetCount(); ++i) {
    const TCaptureDevice& device = manager.GetDevice(i);
    if (device.MediaType() == TMediaType::Video && device.UniqueID() == device_path)
      return true;
  }
  return false;
}

// A device class for the test camera at `index` (class references carry no state); none when
// the system lists that camera already.
template <std::size_t index>
TCaptureDevicePtr<> MakeTestCamera(TCaptureDeviceManager* manager, bool is_default) {
  auto instance = VirtualTestCameraInstances().at(index);
  if (manager != nullptr && Listed(*manager, instance.device_path))
    return nullptr;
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
  // Large pictures, as most cameras sold now take them.
  virtual_camera::TVirtualCameraInstance full_hd;
  full_hd.key = "VirtualCameraFullHd60";
  full_hd.friendly_name = "Virtual Camera (Full HD 60)";
  full_hd.device_path = "virtual-camera:full-hd-60";
  full_hd.description = "Test pattern, YUY2 1920x1080 at 60 frames per second";
  full_hd.config.format = {virtual_camera::TPatternFormat::YUY2, 1920, 1080, 60};
  instances.push_back(std::move(full_hd));
  virtual_camera::TVirtualCameraInstance uhd;
  uhd.key = "VirtualCamera4K";
  uhd.friendly_name = "Virtual Camera (4K)";
  uhd.device_path = "virtual-camera:4k";
  uhd.description = "Test pattern, YUY2 (or MJPG, NV12) 3840x2160 at 30 frames per second";
  uhd.config.format = {virtual_camera::TPatternFormat::YUY2, 3840, 2160, 30};
  uhd.config.more_formats = {{virtual_camera::TPatternFormat::MJPG, 3840, 2160, 30},
                             {virtual_camera::TPatternFormat::NV12, 3840, 2160, 30}};
  instances.push_back(std::move(uhd));
  return instances;
}

void RegisterVirtualTestCameras() {
  TCaptureDeviceManager::RegisterCaptureDeviceClass(&MakeTestCamera<0>);
  TCaptureDeviceManager::RegisterCaptureDeviceClass(&MakeTestCamera<1>);
  TCaptureDeviceManager::RegisterCaptureDeviceClass(&MakeTestCamera<2>);
  TCaptureDeviceManager::RegisterCaptureDeviceClass(&MakeTestCamera<3>);
  TCaptureDeviceManager::RegisterCaptureDeviceClass(&MakeTestCamera<4>);
  TCaptureDeviceManager::RegisterCaptureDeviceClass(&MakeTestCamera<5>);
}

}  // namespace capture::windows
