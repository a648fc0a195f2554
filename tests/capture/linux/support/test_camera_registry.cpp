#include "capture/linux/support/test_camera_registry.h"

#include <gtest/gtest.h>

#include "capture/linux/support/session_counters.h"
#include "capture/linux/test_camera_provider.h"

namespace capture::testing {

void TTestCameraRegistryFixture::SetUp() {
  capture_test::TMainThreadFixture::SetUp();
  ASSERT_TRUE(RegisterTestCameraProvider());
  SessionCounters();  // the sessions made from now on report to them
  registry_ = std::make_unique<TLinuxCaptureDeviceManager>();
}

void TTestCameraRegistryFixture::TearDown() {
  registry_.reset();
  capture_test::TMainThreadFixture::TearDown();
}

TCaptureDevice* TTestCameraRegistryFixture::Device(const std::string& path) {
  for (std::int32_t i = 0; i < registry_->Count(); ++i) {
    if (registry_->GetDevice(i).UniqueID() == path)
      return &registry_->GetDevice(i);
  }
  ADD_FAILURE() << path << " is not listed";
  return nullptr;
}

TLinuxVideoCaptureDevice& TTestCameraRegistryFixture::Camera(const std::string& path) {
  auto* camera = dynamic_cast<TLinuxVideoCaptureDevice*>(Device(path));
  if (camera == nullptr)
    throw std::runtime_error(path + " is no camera of the Linux back end");
  return *camera;
}

}  // namespace capture::testing
