#pragma once

// Test fixtures for the virtual camera: COM on the test's thread, and device entries that the
// test registers for its own lifetime (the Wine prefix is fresh for every run of the suite,
// and shared by its tests). Main thread.

#include <objbase.h>
#include <windows.h>

#include <string>
#include <vector>

#include "capture/windows/virtual_camera/virtual_camera_registry.h"

namespace capture::testing_support {

// COM as a single-threaded apartment for the scope's lifetime.
class TComApartment {
 public:
  TComApartment();
  ~TComApartment();
  TComApartment(const TComApartment&) = delete;
  TComApartment& operator=(const TComApartment&) = delete;

 private:
  bool ok_;
};

// The DLL beside the test executable.
std::wstring VirtualCameraDllPath();

// Registers the camera's class and the given device entries; removes both again on
// destruction. The outermost fixture first removes every entry of the camera's class that a
// crashed earlier test left in the prefix, and each one any entry under its own keys.
// Registration failures fail the current test.
class TRegisteredCameras {
 public:
  explicit TRegisteredCameras(std::vector<virtual_camera::TVirtualCameraInstance> instances);
  ~TRegisteredCameras();
  TRegisteredCameras(const TRegisteredCameras&) = delete;
  TRegisteredCameras& operator=(const TRegisteredCameras&) = delete;

 private:
  std::vector<virtual_camera::TVirtualCameraInstance> instances_;
};

// A device entry with the given name and format text and no fault.
virtual_camera::TVirtualCameraInstance CameraInstance(
    const std::string& key, const std::string& name,
    const std::string& format = "RGB32 320x240 30");

// DllCanUnloadNow of the loaded camera DLL: S_OK once none of its objects is alive; S_FALSE
// otherwise; E_FAIL when the DLL is not loaded.
HRESULT VirtualCameraCanUnloadNow();

}  // namespace capture::testing_support
