#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "capture/device/capture_types.h"
#include "runtime/object.h"

namespace capture {

class TCaptureDevice;
class TCaptureDeviceManager;

// Destroys a device the way the system does: StopCapture first (while the device is still
// complete, so its own DoStopCapture runs), then the registry bookkeeping, then the object.
// Every owning pointer to a device uses this deleter: a destructor cannot stop the device (its
// derived part is gone by then), so nothing destroys a device but through this deleter.
struct TCaptureDeviceDeleter {
  void operator()(TCaptureDevice* device) const noexcept;
};

// An owning pointer to a device.
template <class T = TCaptureDevice>
using TCaptureDevicePtr = std::unique_ptr<T, TCaptureDeviceDeleter>;

// A class reference: makes one device of some class with (manager, default). It only constructs;
// the caller lists the result (TCaptureDeviceManager::AddDevice), as the registry does for the
// registered classes.
using TCaptureDeviceClass = TCaptureDevicePtr<> (*)(TCaptureDeviceManager* manager,
                                                    bool is_default);

// Base of every capture device: media type, state, texts and the start/stop protocol.
// Main thread only: created, started, stopped and destroyed there.
//
// Construction: a descendant's constructor takes (manager, is_default, its own arguments...)
// and passes the first two on. Devices are made by TCaptureDeviceManager::CreateDevice (which
// lists the finished device, the equivalent of listing it after construction) or by
// MakeCaptureDevice (unlisted); both own it through TCaptureDevicePtr.
class TCaptureDevice : public runtime::TObject {
 public:
  enum class TProperty : std::uint8_t { UniqueID = 0, Name = 1, Description = 2 };

  TCaptureDevice(const TCaptureDevice&) = delete;
  TCaptureDevice& operator=(const TCaptureDevice&) = delete;
  // Runs after the device has been stopped by TCaptureDeviceDeleter.
  ~TCaptureDevice() override = default;

  std::string_view ClassName() const override { return "TCaptureDevice"; }

  // Read-only properties; the texts are asked of GetDeviceProperty on every read.
  std::string Description() const { return GetDeviceProperty(TProperty::Description); }
  bool IsDefault() const { return FDefault; }
  TMediaType MediaType() const { return GetMediaType(); }
  std::string Name() const { return GetDeviceProperty(TProperty::Name); }
  TCaptureDeviceState State() const { return GetDeviceState(); }
  std::string UniqueID() const { return GetDeviceProperty(TProperty::UniqueID); }
  // The registry that lists this device; null when unlisted. Not owning.
  TCaptureDeviceManager* Manager() const { return FManager; }

  virtual TMediaType GetMediaType() const = 0;
  // The base answers empty text for every property.
  virtual std::string GetDeviceProperty(TProperty prop) const;
  virtual TCaptureDeviceState GetDeviceState() const = 0;

  // Stops first when Capturing, then DoStartCapture. Raises nothing of its own; the caller
  // reads State afterwards.
  void StartCapture();
  // DoStopCapture whatever the state; the device decides whether there is anything to stop.
  void StopCapture();

 protected:
  TCaptureDevice(TCaptureDeviceManager* manager, bool is_default)
      : FManager(manager), FDefault(is_default) {}

  virtual void DoStartCapture() = 0;
  virtual void DoStopCapture() = 0;

 private:
  friend class TCaptureDeviceManager;
  friend struct TCaptureDeviceDeleter;

  TCaptureDeviceManager* FManager;  // not owning: the registry owns the device
  bool FDefault;
};

// Makes a device without listing it: T(manager, is_default, args...). With a manager, hand the
// result to manager->AddDevice to list it.
template <class T, class... Args>
TCaptureDevicePtr<T> MakeCaptureDevice(TCaptureDeviceManager* manager, bool is_default,
                                       Args&&... args) {
  return TCaptureDevicePtr<T>(new T(manager, is_default, std::forward<Args>(args)...));
}

// The class reference of T, for TCaptureDeviceManager::RegisterCaptureDeviceClass.
template <class T>
TCaptureDeviceClass CaptureDeviceClassOf() {
  return [](TCaptureDeviceManager* manager, bool is_default) -> TCaptureDevicePtr<> {
    return MakeCaptureDevice<T>(manager, is_default);
  };
}

}  // namespace capture
