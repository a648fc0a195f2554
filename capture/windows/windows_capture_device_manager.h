#pragma once

// The Windows registry of capture devices: filled once, in its constructor, from the system
// device enumerator — every audio input first, then every camera, each in the enumerator's
// order; the first of each kind is its default. Main thread (COM apartment) only.

#include "capture/device/capture_device_manager.h"
#include "capture/windows/direct_show_api.h"

namespace capture::windows {

class TWindowsCaptureDeviceManager : public TCaptureDeviceManager {
 public:
  // No enumerator, or an empty category, gives fewer devices, never an error. `api` is
  // borrowed and outlives the registry and its devices.
  explicit TWindowsCaptureDeviceManager(IDirectShowApi& api = SystemDirectShowApi());
  ~TWindowsCaptureDeviceManager() override;

  std::string_view ClassName() const override { return "TWindowsCaptureDeviceManager"; }

 private:
  template <class TDevice>
  void AddCategory(ICreateDevEnum& enumerator, REFCLSID category);

  IDirectShowApi& api_;  // not owning
};

}  // namespace capture::windows
