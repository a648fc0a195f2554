#include "capture/windows/windows_capture_device_manager.h"

#include "capture/windows/com/com_ptr.h"
#include "capture/windows/shared_d3d9_device.h"
#include "capture/windows/windows_audio_capture_device.h"
#include "capture/windows/windows_video_capture_device.h"

namespace capture::windows {

TWindowsCaptureDeviceManager::TWindowsCaptureDeviceManager(IDirectShowApi& api) : api_(api) {
  TComPtr<ICreateDevEnum> enumerator;
  api_.CoCreateInstance(CLSID_SystemDeviceEnum, CLSCTX_INPROC_SERVER, IID_ICreateDevEnum,
                        enumerator.PutVoid());
  if (!enumerator)
    return;
  AddCategory<TWindowsAudioCaptureDevice>(*enumerator.Get(), CLSID_AudioInputDeviceCategory);
  AddCategory<TWindowsVideoCaptureDevice>(*enumerator.Get(), CLSID_VideoInputDeviceCategory);
}

TWindowsCaptureDeviceManager::~TWindowsCaptureDeviceManager() {
  // The devices use the seam this registry borrowed: they go first.
  DestroyDevices();
  // Then the Direct3D 9 device their frames went through, so that it finishes its work on the
  // frames just released while the process still runs.
  ReleaseSharedDevice();
}

template <class TDevice>
void TWindowsCaptureDeviceManager::AddCategory(ICreateDevEnum& enumerator, REFCLSID category) {
  // Only the enumerator is tested: an empty category answers S_FALSE and none.
  TComPtr<IEnumMoniker> monikers;
  api_.CreateClassEnumerator(enumerator, category, monikers.Put());
  if (!monikers)
    return;
  bool first = true;
  TComPtr<IMoniker> moniker;
  while (api_.Next(*monikers.Get(), moniker.Put()) == S_OK) {
    if (!moniker)
      continue;
    CreateDevice<TDevice>(first, moniker, api_);
    first = false;
  }
}

}  // namespace capture::windows
