#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "capture/device/capture_device.h"
#include "capture/linux/linux_capture_device_manager.h"
#include "capture/linux/linux_video_capture_device.h"
#include "capture/support/main_thread_fixture.h"

// A Linux registry with the test cameras, for the back end's tests.
namespace capture::testing {

// The main-thread fixture with the test cameras registered and a registry of the Linux back end
// made afresh for each test (its devices stopped and destroyed after it).
class TTestCameraRegistryFixture : public capture_test::TMainThreadFixture {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The listed device whose UniqueID is `path`; fails the test when there is none.
  TCaptureDevice* Device(const std::string& path);
  TLinuxVideoCaptureDevice& Camera(const std::string& path);

  std::unique_ptr<TLinuxCaptureDeviceManager> registry_;
};

}  // namespace capture::testing
