#include "capture/windows/support/registered_cameras.h"

#include <gtest/gtest.h>

namespace capture::testing_support {

using namespace capture::virtual_camera;

TComApartment::TComApartment()
    : ok_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}

TComApartment::~TComApartment() {
  if (ok_)
    CoUninitialize();
}

std::wstring VirtualCameraDllPath() {
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring dir(path, length);
  dir.resize(dir.find_last_of(L"\\/") + 1);
  return dir + kVirtualCameraDllName;
}

namespace {

// Fixtures alive now (main thread); the outermost one clears the prefix first.
int live_fixtures = 0;

}  // namespace

TRegisteredCameras::TRegisteredCameras(std::vector<TVirtualCameraInstance> instances)
    : instances_(std::move(instances)) {
  // A test that crashed in the prefix the tests share left its entries behind; they would
  // stand among this test's cameras.
  if (live_fixtures++ == 0)
    UnregisterVirtualCameraServer();
  for (const auto& instance : instances_)
    UnregisterVirtualCameraInstance(instance.key);  // also an entry of another class
  EXPECT_EQ(S_OK, RegisterVirtualCameraServer(VirtualCameraDllPath()));
  for (const auto& instance : instances_)
    EXPECT_EQ(S_OK, RegisterVirtualCameraInstance(instance)) << instance.key;
}

TRegisteredCameras::~TRegisteredCameras() {
  for (const auto& instance : instances_)
    UnregisterVirtualCameraInstance(instance.key);
  UnregisterVirtualCameraServer();
  --live_fixtures;
}

TVirtualCameraInstance CameraInstance(const std::string& key, const std::string& name,
                                      const std::string& format) {
  TVirtualCameraInstance instance;
  instance.key = key;
  instance.friendly_name = name;
  instance.device_path = "virtual-camera:" + key;
  instance.config.format = *ParseFormat(format);
  return instance;
}

HRESULT VirtualCameraCanUnloadNow() {
  HMODULE dll = GetModuleHandleW(kVirtualCameraDllName);
  if (!dll)
    return E_FAIL;
  auto can_unload = reinterpret_cast<HRESULT(STDAPICALLTYPE*)()>(
      reinterpret_cast<void*>(GetProcAddress(dll, "DllCanUnloadNow")));
  return can_unload ? can_unload() : E_FAIL;
}

}  // namespace capture::testing_support
