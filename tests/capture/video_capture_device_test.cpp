#include "capture/device/video_capture_device.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "capture/device/capture_device_manager.h"
#include "capture/support/fake_devices.h"

namespace capture_test {
namespace {

using capture::TDevicePosition;
using capture::TFlashMode;
using capture::TFocusMode;
using capture::TTorchMode;
using capture::TVideoCaptureQuality;

class VideoDeviceTest : public testing::Test {
 protected:
  capture::TCaptureDeviceManager registry_;
  TFakeVideoDevice& camera_ = *registry_.CreateDevice<TFakeVideoDevice>(true, "Cam");
};

TEST_F(VideoDeviceTest, AttributesKeepTheirFixedValuesWhateverIsSet) {
  camera_.SetQuality(TVideoCaptureQuality::LowQuality);
  camera_.SetFlashMode(TFlashMode::FlashOn);
  camera_.SetFocusMode(TFocusMode::Locked);
  camera_.SetTorchMode(TTorchMode::ModeOn);
  EXPECT_EQ(camera_.Quality(), TVideoCaptureQuality::HighQuality);
  EXPECT_EQ(camera_.FlashMode(), TFlashMode::FlashOff);
  EXPECT_EQ(camera_.FocusMode(), TFocusMode::AutoFocus);
  EXPECT_EQ(camera_.TorchMode(), TTorchMode::ModeOff);
  EXPECT_EQ(camera_.Position(), TDevicePosition::Unspecified);
  EXPECT_FALSE(camera_.HasFlash());
  EXPECT_FALSE(camera_.HasTorch());
  EXPECT_EQ(camera_.MediaType(), capture::TMediaType::Video);
}

TEST_F(VideoDeviceTest, FrameEventReachesTheHandlerWithTheDeviceAsSender) {
  camera_.SampleBufferReady(7);  // no handler: nothing happens
  std::vector<std::int64_t> times;
  camera_.SetOnSampleBufferReady([&](runtime::TObject* sender, std::int64_t time) {
    EXPECT_EQ(sender, &camera_);
    times.push_back(time);
  });
  camera_.StartCapture();
  camera_.SampleBufferReady(-5);
  camera_.SampleBufferReady(1'000'000'000'000);
  camera_.StopCapture();
  EXPECT_EQ(times, (std::vector<std::int64_t>{-5, 1'000'000'000'000}));
  EXPECT_TRUE(camera_.OnSampleBufferReady());  // stopping keeps the handler
}

TEST_F(VideoDeviceTest, HandlerMayReplaceItselfWhileItRuns) {
  std::vector<std::string> seen;
  // Captures large enough to live outside the handler object's own storage.
  const std::string first_name(64, 'a');
  camera_.SetOnSampleBufferReady([&, first_name](runtime::TObject*, std::int64_t) {
    camera_.SetOnSampleBufferReady([&](runtime::TObject*, std::int64_t) { seen.push_back("b"); });
    seen.push_back(first_name.substr(0, 1));  // still its own captures after the swap
  });
  camera_.SampleBufferReady(1);
  camera_.SampleBufferReady(2);
  EXPECT_EQ(seen, (std::vector<std::string>{"a", "b"}));
}

}  // namespace
}  // namespace capture_test
