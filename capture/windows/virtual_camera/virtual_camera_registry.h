#pragma once

// Registration of the virtual camera in the Windows registry: its COM class (the DLL's
// in-process server) and its device entries under the video input category, one per
// instance, which the system device enumerator then lists like any camera. Used by the DLL's
// own DllRegisterServer and by tests that register the instances they need. Writes
// HKEY_CLASSES_ROOT; main thread (or any one thread at a time).

#include <windows.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "capture/windows/virtual_camera/virtual_camera_config.h"

namespace capture::virtual_camera {

// One device entry: a camera, or (with a PCM16 format and `audio_input`) an audio input.
struct TVirtualCameraInstance {
  std::string key;            // the entry's name under the category's Instance key
  std::string friendly_name;  // "FriendlyName"
  std::string device_path;    // "DevicePath" of a camera, "WaveInID" of an audio input
  bool audio_input = false;   // listed under the audio input category instead of the cameras
  std::optional<std::string> description;  // "Description", absent when empty
  TVirtualCameraConfig config;
  // The entry's "CLSID"; another class than the camera's makes an entry that does not bind.
  std::wstring clsid = kVirtualCameraClsidText;
  // Written instead of the configuration's format text (a value the filter rejects).
  std::optional<std::string> format_text;
};

// The values of the instance's property bag, by name, as registry text.
std::vector<std::pair<std::wstring, std::wstring>> PropertyBagValues(
    const TVirtualCameraInstance& instance);

// HKCR\CLSID\{camera}\InprocServer32 = dll_path, ThreadingModel Both.
HRESULT RegisterVirtualCameraServer(const std::wstring& dll_path);
// Removes the class and every device entry that names it.
HRESULT UnregisterVirtualCameraServer();
// HKCR\CLSID\{category}\Instance\<key> with the bag's values.
HRESULT RegisterVirtualCameraInstance(const TVirtualCameraInstance& instance);
// Removes the entry `key` from both categories.
HRESULT UnregisterVirtualCameraInstance(const std::string& key);

// The instances DllRegisterServer adds, so that a person can try a program without a camera.
std::vector<TVirtualCameraInstance> DefaultVirtualCameraInstances();

}  // namespace capture::virtual_camera
