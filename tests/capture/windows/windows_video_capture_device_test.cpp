// The Windows camera with the virtual camera through Wine's real system device enumerator,
// capture graph builder, video mixing renderer 9 and Direct3D 9: frames, scaling, restarts,
// faults and stops while a frame waits in the hand-over.
#include "capture/windows/windows_video_capture_device.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "capture/support/main_thread_fixture.h"
#include "capture/windows/support/failing_direct_show_api.h"
#include "capture/windows/support/frame_checks.h"
#include "capture/windows/support/registered_cameras.h"
#include "capture/windows/virtual_camera/virtual_camera_config.h"
#include "capture/windows/virtual_camera_moniker.h"
#include "imaging/bitmap/bitmap.h"
#include "imaging/bitmap/bitmap_data.h"
#include "runtime/exception.h"
#include "runtime/thread.h"

namespace capture {
namespace {

using namespace capture::virtual_camera;
using testing_support::CameraInstance;
using testing_support::ServeUntil;
using testing_support::TComApartment;
using testing_support::TFailingDirectShowApi;
using testing_support::TFrameRecorder;
using testing_support::TRegisteredCameras;
using testing_support::TSeenFrame;
using testing_support::TStartStep;
using windows::MakeVirtualCameraMoniker;
using windows::TComPtr;
using windows::TWindowsVideoCaptureDevice;

// A camera made directly from an in-process moniker of the virtual camera.
TCaptureDevicePtr<TWindowsVideoCaptureDevice> MakeCamera(
    const TVirtualCameraInstance& instance,
    windows::IDirectShowApi& api = windows::SystemDirectShowApi()) {
  return MakeCaptureDevice<TWindowsVideoCaptureDevice>(nullptr, true,
                                                       MakeVirtualCameraMoniker(instance), api);
}

// The graph the capture filter is in; null when in none.
TComPtr<IFilterGraph> GraphOf(IBaseFilter* filter) {
  FILTER_INFO info{};
  if (!filter || FAILED(filter->QueryFilterInfo(&info)))
    return {};
  return TComPtr<IFilterGraph>::Attach(info.pGraph);
}

class WindowsVideoDeviceTest : public capture_test::TMainThreadFixture {
 protected:
  TComApartment com_;
};

TEST_F(WindowsVideoDeviceTest, FramesArriveOnTheMainThreadAsThePatternInOrderTimedByTheirStart) {
  const char* formats[] = {"RGB32 320x240 30", "YUY2 320x240 30", "RGB32 640x480 15",
                           "YUY2 1280x720 30"};
  for (const char* text : formats) {
    SCOPED_TRACE(text);
    const TVirtualCameraFormat format = *ParseFormat(text);
    auto camera = MakeCamera(CameraInstance("Frames", "Frames", text));
    TFrameRecorder recorder(*camera, format);
    camera->StartCapture();
    ASSERT_EQ(TCaptureDeviceState::Capturing, camera->State()) << camera->LastStartError();
    ASSERT_TRUE(recorder.WaitFor(5));
    camera->StopCapture();
    EXPECT_EQ(TCaptureDeviceState::Stopped, camera->State());

    std::optional<std::uint32_t> previous;
    for (const TSeenFrame& frame : recorder.Frames()) {
      EXPECT_EQ(format.width, frame.width);
      EXPECT_EQ(format.height, frame.height);
      EXPECT_EQ(0, frame.bad_pixels) << "frame " << frame.counter << " " << frame.first_bad;
      EXPECT_EQ(0, frame.not_opaque) << "frame " << frame.counter;
      EXPECT_EQ(static_cast<std::int64_t>(frame.counter) * format.FrameDuration(), frame.time);
      EXPECT_EQ(runtime::MainThreadID(), frame.thread);
      if (previous) {
        EXPECT_LT(*previous, frame.counter);
      }
      previous = frame.counter;
    }
  }
}

TEST_F(WindowsVideoDeviceTest,
       CopyWithoutSetSizeScalesToTheBitmapAndLaterCopiesTakeTheFrameSizeAgain) {
  for (const char* text : {"RGB32 640x480 30", "YUY2 640x480 30"}) {
    SCOPED_TRACE(text);
    const TVirtualCameraFormat format = *ParseFormat(text);
    auto camera = MakeCamera(CameraInstance("Scaled", "Scaled", text));
    TFrameRecorder recorder(*camera, format);
    recorder.CopyScaled(format.width / 2, format.height / 2);
    camera->StartCapture();
    ASSERT_EQ(TCaptureDeviceState::Capturing, camera->State()) << camera->LastStartError();
    ASSERT_TRUE(recorder.WaitFor(3));
    recorder.CopyOwnSize();
    const std::size_t scaled = recorder.Count();
    ASSERT_TRUE(recorder.WaitFor(scaled + 3));
    camera->StopCapture();

    // The first copy with set_size takes the size the frame was read back at (half); from the
    // next frame on the frames are read back at their own size again.
    for (std::size_t i = 0; i < recorder.Count(); ++i) {
      const TSeenFrame& frame = recorder.Frames()[i];
      const int divisor = i <= scaled ? 2 : 1;
      EXPECT_EQ(format.width / divisor, frame.width) << i;
      EXPECT_EQ(format.height / divisor, frame.height) << i;
      EXPECT_EQ(0, frame.bad_pixels) << i << " " << frame.first_bad;
      EXPECT_EQ(0, frame.not_opaque) << i;
    }
  }
}

TEST_F(WindowsVideoDeviceTest, CopyBeforeAnyStartLeavesTheBitmapAsItIs) {
  auto camera = MakeCamera(CameraInstance("Idle", "Idle"));
  for (const bool set_size : {true, false}) {
    imaging::TBitmap bitmap(4, 2);
    imaging::TBitmapData data;
    ASSERT_TRUE(bitmap.Map(imaging::TMapAccess::Write, data));
    data.SetPixel(1, 1, 0xFF123456u);
    bitmap.Unmap(data);
    camera->SampleBufferToBitmap(bitmap, set_size);
    EXPECT_EQ(4, bitmap.Width());
    EXPECT_EQ(2, bitmap.Height());
    ASSERT_TRUE(bitmap.Map(imaging::TMapAccess::Read, data));
    EXPECT_EQ(0xFF123456u, data.GetPixel(1, 1)) << set_size;
    bitmap.Unmap(data);
  }
}

TEST_F(WindowsVideoDeviceTest, EveryStartMakesANewGraphAndGrabberAroundTheSameCaptureFilter) {
  const TVirtualCameraFormat format = *ParseFormat("YUY2 320x240 60");
  TFailingDirectShowApi api;
  TComPtr<IBaseFilter> filter;
  {
    auto camera = MakeCamera(CameraInstance("Cycles", "Cycles", "YUY2 320x240 60"), api);
    filter = TComPtr<IBaseFilter>(camera->CaptureFilter());
    ASSERT_TRUE(filter);
    TFrameRecorder recorder(*camera, format);
    constexpr int kCycles = 200;
    for (int cycle = 1; cycle <= kCycles; ++cycle) {
      const std::size_t before = recorder.Count();
      camera->StartCapture();
      ASSERT_EQ(TCaptureDeviceState::Capturing, camera->State())
          << cycle << ": " << camera->LastStartError();
      EXPECT_EQ(filter.Get(), camera->CaptureFilter());
      EXPECT_TRUE(GraphOf(filter.Get())) << cycle;
      // A frame of this start reaches the event; the stop comes while the next ones flow.
      ASSERT_TRUE(recorder.WaitFor(before + 1)) << cycle;
      camera->StopCapture();
      ASSERT_EQ(TCaptureDeviceState::Stopped, camera->State()) << cycle;
      EXPECT_FALSE(GraphOf(filter.Get())) << cycle;
      EXPECT_EQ(nullptr, camera->Renderer());
      std::string held;
      EXPECT_TRUE(api.AllReleased(held)) << cycle << ": " << held;
    }
    EXPECT_EQ(kCycles, api.GraphsMade());
    for (const TSeenFrame& frame : recorder.Frames())
      EXPECT_EQ(0, frame.bad_pixels) << frame.first_bad;
  }
  filter.Reset();
  EXPECT_EQ(S_OK, testing_support::VirtualCameraCanUnloadNow()) << "nothing of the camera leaked";
}

TEST_F(WindowsVideoDeviceTest,
       StartFailingAtAnyStepLeavesStoppedReleasesEverythingAndCanBeRetried) {
  const struct {
    TStartStep step;
    HRESULT code;
    const char* reason;
  } cases[] = {
      {TStartStep::CaptureGraphBuilder, E_OUTOFMEMORY,
       "The capture graph builder could not be created (error 0x8007000E)."},
      {TStartStep::FilterGraph, E_OUTOFMEMORY,
       "The filter graph could not be created (error 0x8007000E)."},
      {TStartStep::MediaControl, E_NOINTERFACE,
       "The filter graph has no media control (error 0x80004002)."},
      {TStartStep::AddCaptureFilter, E_FAIL,
       "The camera could not be added to the filter graph (error 0x80004005)."},
      {TStartStep::CreateRenderer, REGDB_E_CLASSNOTREG,
       "The video renderer could not be set up (error 0x80040154)."},
      {TStartStep::RenderingMode, E_FAIL,
       "The video renderer could not be set up (error 0x80004005)."},
      {TStartStep::AdviseAllocator, E_FAIL,
       "The video renderer could not be set up (error 0x80004005)."},
      {TStartStep::AddRenderer, E_FAIL,
       "The video renderer could not be set up (error 0x80004005)."},
      {TStartStep::RenderStream, VFW_E_CANNOT_CONNECT,
       "The camera could not be connected to the video renderer (error 0x80040217)."},
      {TStartStep::Run, static_cast<HRESULT>(0x8007001F),
       "The camera could not start (error 0x8007001F). Another program is probably using the "
       "camera."},
      {TStartStep::Run, static_cast<HRESULT>(0x800705AA),
       "The camera could not start (error 0x800705AA). Another program is probably using the "
       "camera, or its USB port does not supply enough power."},
      {TStartStep::Run, E_UNEXPECTED, "The camera could not start (error 0x8000FFFF)."},
      {TStartStep::GetState, E_FAIL, "The camera could not start (error 0x80004005)."},
  };
  const TVirtualCameraFormat format = *ParseFormat("RGB32 320x240 30");
  TFailingDirectShowApi api;
  auto camera = MakeCamera(CameraInstance("Steps", "Steps", "RGB32 320x240 30"), api);
  TFrameRecorder recorder(*camera, format);
  for (const auto& c : cases) {
    SCOPED_TRACE(testing_support::StepName(c.step));
    api.FailAt(c.step, c.code);
    camera->StartCapture();
    EXPECT_EQ(TCaptureDeviceState::Stopped, camera->State());
    EXPECT_EQ(c.reason, camera->LastStartError());
    EXPECT_EQ(nullptr, camera->Renderer()) << "the grabber is gone";
    EXPECT_FALSE(GraphOf(camera->CaptureFilter())) << "the capture filter is in no graph";
    std::string held;
    EXPECT_TRUE(api.AllReleased(held)) << held;

    // The next start tries again from the beginning.
    api.FailAt(std::nullopt);
    const std::size_t before = recorder.Count();
    camera->StartCapture();
    ASSERT_EQ(TCaptureDeviceState::Capturing, camera->State()) << camera->LastStartError();
    EXPECT_EQ("", camera->LastStartError());
    ASSERT_TRUE(recorder.WaitFor(before + 1));
    camera->StopCapture();
    EXPECT_TRUE(api.AllReleased(held)) << held;
  }
}

TEST_F(WindowsVideoDeviceTest, CameraWhoseFilterDoesNotBindFailsEveryStart) {
  auto rejected = CameraInstance("Unbound", "Unbound");
  rejected.format_text = "MJPG 640x480 30";
  auto camera = MakeCamera(rejected);
  EXPECT_EQ(nullptr, camera->CaptureFilter());
  EXPECT_EQ("Unbound", camera->Name()) << "still listed under its name";
  for (int attempt = 0; attempt < 2; ++attempt) {
    camera->StartCapture();
    EXPECT_EQ(TCaptureDeviceState::Stopped, camera->State());
    EXPECT_EQ("The camera's capture filter could not be made (error 0x80070057).",
              camera->LastStartError());
  }
}

TEST_F(WindowsVideoDeviceTest, FaultModesOfTheCameraShowAsFailedStartsOrMissingFrames) {
  const TVirtualCameraFormat format = *ParseFormat("RGB32 320x240 30");
  auto unconnectable = CameraInstance("NoConnect", "NoConnect");
  unconnectable.config.fault = TVirtualCameraFault::FailConnect;
  auto busy = CameraInstance("Busy", "Busy");
  busy.config.fault = TVirtualCameraFault::FailDelivery;
  {
    auto camera = MakeCamera(unconnectable);
    camera->StartCapture();
    EXPECT_EQ(TCaptureDeviceState::Stopped, camera->State());
    EXPECT_EQ(0u, camera->LastStartError().find(
                      "The camera could not be connected to the video renderer"))
        << camera->LastStartError();
  }
  {
    // The camera's own start fails; the graph reports it (Run under Windows, the graph's state
    // under Wine).
    auto camera = MakeCamera(busy);
    camera->StartCapture();
    EXPECT_EQ(TCaptureDeviceState::Stopped, camera->State());
    EXPECT_EQ(0u, camera->LastStartError().find("The camera could not start"))
        << camera->LastStartError();
    EXPECT_FALSE(GraphOf(camera->CaptureFilter()));
  }

  // Cameras that start but deliver nothing, or stop delivering after three frames: a healthy
  // camera started with them shows that time passed.
  auto silent_instance = CameraInstance("Silent", "Silent");
  silent_instance.config.fault = TVirtualCameraFault::NoFrames;
  auto breaking_instance = CameraInstance("Breaks", "Breaks");
  breaking_instance.config.fault = TVirtualCameraFault::FailDelivery;
  breaking_instance.config.fault_after_frames = 3;
  auto silent = MakeCamera(silent_instance);
  auto breaking = MakeCamera(breaking_instance);
  auto healthy = MakeCamera(CameraInstance("Healthy", "Healthy"));
  TFrameRecorder silent_frames(*silent, format), breaking_frames(*breaking, format),
      healthy_frames(*healthy, format);
  for (auto* camera : {silent.get(), breaking.get(), healthy.get()}) {
    camera->StartCapture();
    EXPECT_EQ(TCaptureDeviceState::Capturing, camera->State()) << camera->LastStartError();
  }
  ASSERT_TRUE(breaking_frames.WaitFor(1));
  const std::size_t healthy_before = healthy_frames.Count();
  ASSERT_TRUE(healthy_frames.WaitFor(healthy_before + 10));
  for (auto* camera : {silent.get(), breaking.get(), healthy.get()}) {
    camera->StopCapture();
    EXPECT_EQ(TCaptureDeviceState::Stopped, camera->State());
  }
  EXPECT_EQ(0u, silent_frames.Count());
  // Of its three frames, those the grabber did not drop (one may be pending when the next come).
  EXPECT_GE(3u, breaking_frames.Count());
  for (const TSeenFrame& frame : breaking_frames.Frames())
    EXPECT_GT(3u, frame.counter);
}

TEST_F(WindowsVideoDeviceTest, FrameEventThatRaisesDoesNotFreezeThePreview) {
  const TVirtualCameraFormat format = *ParseFormat("RGB32 320x240 30");
  auto camera = MakeCamera(CameraInstance("Raises", "Raises"));
  TFrameRecorder recorder(*camera, format);
  recorder.SetAfterCopy([&](const TSeenFrame&) {
    if (recorder.Count() <= 2)
      throw runtime::Exception("the handler failed");
  });
  camera->StartCapture();
  ASSERT_EQ(TCaptureDeviceState::Capturing, camera->State()) << camera->LastStartError();
  ASSERT_TRUE(recorder.WaitFor(6)) << "later frames are still handed over";
  EXPECT_EQ(2u, camera->Renderer()->Grabber().FailedHandOvers());
  camera->StopCapture();
}

// Stops that come while a renderer thread holds a frame in the hand-over, waiting for the main
// thread: from the main thread outside any event (a click handler's situation, or the
// window's stop after the main loop has ended), and from inside a dispatched window message.
TEST_F(WindowsVideoDeviceTest, StopWhileAFrameWaitsForTheMainThreadCompletesWithoutItsEvent) {
  const TVirtualCameraFormat format = *ParseFormat("YUY2 640x480 30");
  for (const bool from_message : {false, true}) {
    SCOPED_TRACE(from_message ? "from a window message" : "from the main thread");
    auto camera = MakeCamera(CameraInstance("Held", "Held", "YUY2 640x480 30"));
    TFrameRecorder recorder(*camera, format);
    camera->StartCapture();
    ASSERT_EQ(TCaptureDeviceState::Capturing, camera->State()) << camera->LastStartError();
    // The main thread serves nothing: the first frame waits in its hand-over.
    capture_test::WaitForPendingCalls(1);
    if (from_message) {
      testing_support::RunInWindowMessage([&] { camera->StopCapture(); });
    } else {
      camera->StopCapture();
    }
    EXPECT_EQ(TCaptureDeviceState::Stopped, camera->State());
    EXPECT_EQ(0u, recorder.Count()) << "the waiting frame raises no event";
    EXPECT_FALSE(GraphOf(camera->CaptureFilter()));
    EXPECT_EQ(0u, runtime::SyncListCount());
    // The camera starts again as before.
    camera->StartCapture();
    ASSERT_TRUE(recorder.WaitFor(1));
    camera->StopCapture();
  }
}

TEST_F(WindowsVideoDeviceTest, StopFromItsOwnFrameEventFinishesOnceTheHandOverHasEnded) {
  const TVirtualCameraFormat format = *ParseFormat("RGB32 320x240 30");
  auto camera = MakeCamera(CameraInstance("SelfStop", "SelfStop"));
  TFrameRecorder recorder(*camera, format);
  std::optional<TCaptureDeviceState> state_in_event;
  recorder.SetAfterCopy([&](const TSeenFrame&) {
    camera->StopCapture();
    state_in_event = camera->State();
  });
  camera->StartCapture();
  ASSERT_EQ(TCaptureDeviceState::Capturing, camera->State()) << camera->LastStartError();
  ASSERT_TRUE(recorder.WaitFor(1));
  EXPECT_EQ(TCaptureDeviceState::Stopped, state_in_event);
  // The rest of the stop runs on the main thread once the frame's hand-over has returned.
  ASSERT_TRUE(ServeUntil([&] { return !GraphOf(camera->CaptureFilter()); }));
  EXPECT_EQ(1u, recorder.Count());
  recorder.SetAfterCopy(nullptr);
  camera->StartCapture();
  ASSERT_EQ(TCaptureDeviceState::Capturing, camera->State()) << camera->LastStartError();
  ASSERT_TRUE(recorder.WaitFor(2));
  camera->StopCapture();
}

}  // namespace
}  // namespace capture
