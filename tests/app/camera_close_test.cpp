// Closing the camera window while two of the target's real test cameras (those of
// --test-camera) capture: no frame event of either reaches the window once it is being
// destroyed, also while frames of both wait for the main thread; the current camera is stopped,
// the other is left to the registry, whose end stops it.
#include <gtest/gtest.h>

#include <mutex>
#include <string>

#include "app/support/camera_form_fixture.h"
#include "app/system/test_cameras.h"
#include "capture/device/capture_device_manager.h"
#include "capture/device/video_capture_device.h"
#include "runtime/thread.h"
#include "ui/controls/combo_box.h"

namespace {

using capture::TCaptureDeviceState;
using capture::TVideoCaptureDevice;

#ifdef _WIN32
const char* const kFirst = "Virtual Camera";
const char* const kSecond = "Virtual Camera (YUY2)";
const char* const kThird = "Virtual Camera (busy)";
#else
const char* const kFirst = "Test Camera YUY2";
const char* const kSecond = "Test Camera Full HD 60";
const char* const kThird = "Test Camera UYVY";
#endif

class CameraCloseTest : public app_test::TCameraFormFixture {
 protected:
  void SetUp() override {
    TCameraFormFixture::SetUp();
    capture::TCaptureDeviceManager::SetManagerFactory({});  // the target's own registry
    app::RegisterTestCameras();
  }

  int IndexOf(const std::string& name) {
    const auto& items = Form().ComboBox1->Items();
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (items[i] == name)
        return static_cast<int>(i);
    }
    ADD_FAILURE() << name << " is not listed";
    return -1;
  }
  static TVideoCaptureDevice* Device(const char* name) {
    return dynamic_cast<TVideoCaptureDevice*>(
        capture::TCaptureDeviceManager::InternalGetCaptureDeviceManager().GetDevicesByName(name));
  }
};

// Main thread: returns once `count` calls of other threads wait for it, serving none.
void WaitForPendingCalls(std::size_t count) {
  std::unique_lock<std::recursive_mutex> lock(runtime::ThreadLock());
  runtime::MainThreadServeCondition().wait(lock,
                                           [count] { return runtime::SyncListCount() >= count; });
}

TEST_F(CameraCloseTest, NoFrameOfEitherStartedCameraReachesTheClosedWindow) {
  MakeWindow();
  TVideoCaptureDevice* first = Device(kFirst);
  TVideoCaptureDevice* second = Device(kSecond);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  Choose(IndexOf(kFirst));
  ClickStart();
  Choose(IndexOf(kSecond));
  ClickStart();
  Choose(IndexOf(kThird));
  ASSERT_EQ(first->State(), TCaptureDeviceState::Capturing);
  ASSERT_EQ(second->State(), TCaptureDeviceState::Capturing);
  WaitForPendingCalls(2);  // frames of both wait for the main thread
  form_.reset();
  EXPECT_FALSE(first->OnSampleBufferReady());
  EXPECT_FALSE(second->OnSampleBufferReady());
  // Both still capture (the third entry was current): their waiting frames now go nowhere.
  runtime::CheckSynchronize();
  EXPECT_EQ(first->State(), TCaptureDeviceState::Capturing);
  EXPECT_EQ(second->State(), TCaptureDeviceState::Capturing);
  capture::TCaptureDeviceManager::UnInitialize();  // stops both while frames are on their way
}

}  // namespace
