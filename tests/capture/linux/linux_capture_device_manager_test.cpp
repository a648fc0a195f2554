// The Linux registry: filled from GStreamer's device monitor, with the test cameras among
// whatever the machine has.
#include "capture/linux/linux_capture_device_manager.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "capture/device/audio_capture_device.h"
#include "capture/linux/gst_ptr.h"
#include "capture/linux/linux_audio_capture_device.h"
#include "capture/linux/linux_video_capture_device.h"
#include "capture/linux/support/test_camera_registry.h"
#include "capture/linux/test_camera_provider.h"

namespace capture::testing {
namespace {

using LinuxRegistryTest = TTestCameraRegistryFixture;

bool IsTestDevice(const TCaptureDevice& device) {
  return device.UniqueID().starts_with("/test-cameras/");
}

// Audio sources first, then cameras, each in the monitor's order (the provider's for the test
// devices), each of the back end's own class; the first of each media type is its default.
TEST_F(LinuxRegistryTest, ListsAudioSourcesFirstThenCamerasEachInMonitorOrder) {
  std::vector<std::string> listed;
  bool video_seen = false;
  for (std::int32_t i = 0; i < registry_->Count(); ++i) {
    TCaptureDevice& device = registry_->GetDevice(i);
    const bool video = device.MediaType() == TMediaType::Video;
    EXPECT_FALSE(video_seen && !video) << device.Name() << " (audio) follows a camera";
    video_seen = video_seen || video;
    const bool first_of_type =
        registry_->GetDevicesByMediaType(device.MediaType()).front() == &device;
    EXPECT_EQ(device.IsDefault(), first_of_type) << device.Name();
    if (video) {
      EXPECT_NE(dynamic_cast<TLinuxVideoCaptureDevice*>(&device), nullptr) << device.Name();
    } else {
      EXPECT_NE(dynamic_cast<TLinuxAudioCaptureDevice*>(&device), nullptr) << device.Name();
    }
    if (IsTestDevice(device))
      listed.push_back(device.UniqueID());
  }
  std::vector<std::string> expected;
  for (const TTestCameraSetup& setup : TestCameras())
    expected.emplace_back(setup.path);  // the microphone is first in the provider's table
  EXPECT_EQ(listed, expected);
  EXPECT_NE(registry_->DefaultVideoCaptureDevice(), nullptr);
  EXPECT_NE(registry_->DefaultAudioCaptureDevice(), nullptr);
}

// UniqueID the device path, Name the display name, Description the device's description or,
// without one, its device class.
TEST_F(LinuxRegistryTest, TextsComeFromTheDevice) {
  for (const TTestCameraSetup& setup : TestCameras()) {
    SCOPED_TRACE(setup.path);
    TCaptureDevice* device = Device(setup.path);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->UniqueID(), setup.path);
    EXPECT_EQ(device->Name(), setup.name);
    EXPECT_EQ(device->Description(),
              setup.description != nullptr ? setup.description : setup.device_class);
    EXPECT_EQ(device->MediaType(), std::string_view(setup.device_class) == "Audio/Source"
                                       ? TMediaType::Audio
                                       : TMediaType::Video);
  }
}

// The registry's name lookup over the real devices: of two cameras with one name the later one,
// whatever the letter case.
TEST_F(LinuxRegistryTest, NameLookupFindsTheLaterOfTwoCamerasWithOneName) {
  for (const char* name : {"Test Camera Twin", "test camera TWIN"}) {
    TCaptureDevice* found = registry_->GetDevicesByName(name);
    ASSERT_NE(found, nullptr) << name;
    EXPECT_EQ(found->UniqueID(), "/test-cameras/twin-2");
  }
}

// A registry made with a filter lists only the devices it accepts (the conformance suite lists the
// test cameras alone so), the first of them the default.
TEST_F(LinuxRegistryTest, FilterChoosesTheDevicesListed) {
  const TLinuxCaptureDeviceManager twins([](GstDevice* device) {
    TGCharPtr name(gst_device_get_display_name(device));
    return std::string_view(name.get()) == "Test Camera Twin";
  });
  ASSERT_EQ(twins.Count(), 2);
  EXPECT_EQ(twins.GetDevice(0).UniqueID(), "/test-cameras/twin-1");
  EXPECT_TRUE(twins.GetDevice(0).IsDefault());
  EXPECT_EQ(twins.GetDevice(1).UniqueID(), "/test-cameras/twin-2");
  EXPECT_FALSE(twins.GetDevice(1).IsDefault());
}

// The process's registry is the Linux one; its end stops a running camera first.
TEST_F(LinuxRegistryTest, ProcessRegistryIsTheLinuxOneAndItsEndStopsRunningCameras) {
  TCaptureDeviceManager& registry = TCaptureDeviceManager::InternalGetCaptureDeviceManager();
  EXPECT_NE(dynamic_cast<TLinuxCaptureDeviceManager*>(&registry), nullptr);
  TCaptureDevice* camera = registry.GetDevicesByName("Test Camera YUY2");
  ASSERT_NE(camera, nullptr);
  camera->StartCapture();
  EXPECT_EQ(camera->State(), TCaptureDeviceState::Capturing);
  capture_test::WaitForPendingCalls(1);  // a frame waits in the hand-over
  TCaptureDeviceManager::UnInitialize();
  // The let-go hand-over's call may still be queued; it does nothing and leaves nothing.
  runtime::CheckSynchronize();
  EXPECT_EQ(runtime::SyncListCount(), 0u);
}

}  // namespace
}  // namespace capture::testing
