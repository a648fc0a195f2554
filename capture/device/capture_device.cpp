#include "capture/device/capture_device.h"

#include "capture/device/capture_device_manager.h"

namespace capture {

void TCaptureDeviceDeleter::operator()(TCaptureDevice* device) const noexcept {
  if (device == nullptr)
    return;
  // A destructor reports nothing: a stop that raises ends here, the object goes all the same.
  try {
    device->StopCapture();
  } catch (...) {
  }
  // Only a device whose registry still lists it has a manager here; the registry empties the
  // manager before it destroys a device it takes out, so no device is destroyed twice.
  if (device->FManager != nullptr)
    device->FManager->RemoveDevice(device);
  delete device;
}

std::string TCaptureDevice::GetDeviceProperty(TProperty /*prop*/) const {
  return {};
}

void TCaptureDevice::StartCapture() {
  if (GetDeviceState() == TCaptureDeviceState::Capturing)
    StopCapture();
  DoStartCapture();
}

void TCaptureDevice::StopCapture() {
  DoStopCapture();
}

}  // namespace capture
