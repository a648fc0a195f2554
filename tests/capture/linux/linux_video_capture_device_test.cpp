// The Linux camera through the real path: the registry's device from the test cameras, a
// pipeline per start, frames converted and handed to the main thread, failed starts, and stops
// at every awkward moment.
#include "capture/linux/linux_video_capture_device.h"

#include <gst/gst.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "capture/grabber/grabber_errors.h"
#include "capture/linux/gst_ptr.h"
#include "capture/linux/pipeline_start.h"
#include "capture/linux/support/session_counters.h"
#include "capture/linux/support/test_camera_registry.h"
#include "capture/linux/test_camera_pattern.h"
#include "capture/linux/test_camera_provider.h"
#include "imaging/bitmap/bitmap.h"
#include "imaging/bitmap/bitmap_data.h"
#include "runtime/main_thread_wait.h"
#include "runtime/thread.h"

namespace capture::testing {
namespace {

using runtime::CurrentThreadId;
using runtime::MainThreadID;

const TTestCameraSetup& CameraSetup(const std::string& path) {
  for (const TTestCameraSetup& setup : TestCameras()) {
    if (path == setup.path)
      return setup;
  }
  throw std::runtime_error(path + " is no test camera");
}

// Frames per second of a test camera (of its first format).
std::pair<int, int> FrameRate(const std::string& path) {
  TGstCapsPtr caps(gst_caps_from_string(CameraSetup(path).caps));
  gint num = 0;
  gint den = 1;
  gst_structure_get_fraction(gst_caps_get_structure(caps.get(), 0), "framerate", &num, &den);
  return {num, den};
}

// Records a camera's frame events; `on_frame` runs inside each after it has been recorded.
// Main thread.
class TFrameRecorder {
 public:
  struct TEvent {
    runtime::TObject* sender;
    std::int64_t time;
    std::uint32_t thread;
    std::int64_t first_time;  // of the camera's first frame of this start
  };

  explicit TFrameRecorder(TLinuxVideoCaptureDevice& camera) {
    camera.SetOnSampleBufferReady([this, &camera](runtime::TObject* sender, std::int64_t time) {
      events_.push_back({sender, time, CurrentThreadId(), camera.FirstFrameTime()});
      if (on_frame_)
        on_frame_();
      if (wait_ && static_cast<int>(events_.size()) >= target_)
        wait_->Signal();
    });
  }

  void OnFrame(std::function<void()> action) { on_frame_ = std::move(action); }
  // Serves the main thread until `count` frames in all have been handed over.
  void WaitForFrames(int count) {
    if (static_cast<int>(events_.size()) >= count)
      return;
    target_ = count;
    wait_ = std::make_unique<runtime::TMainThreadWait>();
    wait_->Wait();
    wait_.reset();
  }
  const std::vector<TEvent>& Events() const { return events_; }

 private:
  std::vector<TEvent> events_;
  std::function<void()> on_frame_;
  std::unique_ptr<runtime::TMainThreadWait> wait_;
  int target_ = 0;
};

// The pixels of `bitmap` that the pattern of frame n (of a width x height camera, scaled to the
// bitmap) fixes, against the pattern; every pixel opaque.
::testing::AssertionResult ShowsFrame(imaging::TBitmap& bitmap, std::int64_t n, std::int32_t width,
                                      std::int32_t height, double margin, int tolerance) {
  imaging::TBitmapData data;
  if (!bitmap.Map(imaging::TMapAccess::Read, data))
    return ::testing::AssertionFailure() << "the bitmap cannot be read";
  ::testing::AssertionResult result = ::testing::AssertionSuccess();
  int checked = 0;
  const test_camera::TExpectedPicture picture(n, width, height, data.Width(), data.Height(),
                                              margin);
  for (std::int32_t y = 0; y < data.Height() && result; ++y) {
    for (std::int32_t x = 0; x < data.Width() && result; ++x) {
      const std::uint32_t pixel = data.GetPixel(x, y);
      if (pixel >> 24 != 0xFF) {
        result = ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") not opaque";
        break;
      }
      const auto expected = picture.At(x, y);
      if (!expected)
        continue;
      ++checked;
      const test_camera::TColor actual{static_cast<std::uint8_t>(pixel >> 16),
                                       static_cast<std::uint8_t>(pixel >> 8),
                                       static_cast<std::uint8_t>(pixel)};
      if (test_camera::ColorDistance(actual, *expected) > tolerance) {
        result = ::testing::AssertionFailure()
                 << "frame " << n << ": pixel (" << x << ", " << y << ") is " << int{actual.r}
                 << " " << int{actual.g} << " " << int{actual.b};
      }
    }
  }
  bitmap.Unmap(data);
  if (result && checked < data.Width() * data.Height() / 8)
    return ::testing::AssertionFailure() << "only " << checked << " pixels checked";
  return result;
}

using LinuxCameraTest = TTestCameraRegistryFixture;

struct TCameraCase {
  const char* path;
  std::int32_t width;
  std::int32_t height;
  const char* format;  // in the caps of the frames the grabber receives
  bool converts;
  double margin;
  int tolerance;
};

// The margin keeps to pixels whose neighbours within it share their colour. GStreamer's test
// source subsamples the chroma of HD pictures (more than 576 rows: co-sited chroma) with a filter,
// which spreads each edge over two more pixels and tints the third; MJPEG's blocks ring further
// still.
// clang-format off
const TCameraCase kCameras[] = {
  {"/test-cameras/yuy2", 640, 480, "format=(string)YUY2", false, 1.5, 6},
  {"/test-cameras/uyvy", 320, 240, "format=(string)UYVY", false, 1.5, 6},
  {"/test-cameras/i420-hd", 1280, 720, "format=(string)I420", false, 2.5, 12},
  {"/test-cameras/nv12", 333, 187, "format=(string)NV12", false, 1.5, 6},
  {"/test-cameras/bgrx", 200, 150, "format=(string)BGRx", false, 1.5, 0},
  {"/test-cameras/bgra", 64, 48, "format=(string)BGRA", false, 1.5, 0},
  {"/test-cameras/rgb", 175, 99, "format=(string)RGB", false, 1.5, 0},
  {"/test-cameras/mjpeg", 640, 360, "image/jpeg", false, 2.5, 48},
  {"/test-cameras/formats", 800, 600, "format=(string)UYVY", false, 2.5, 12},  // its first format
  {"/test-cameras/y444", 352, 288, "video/x-raw", true, 1.5, 6},  // a format the grabber lacks
};
// clang-format on

class LinuxCameraFramesTest : public LinuxCameraTest,
                              public ::testing::WithParamInterface<TCameraCase> {};

// Each camera keeps its own format and size; its frames reach the main thread from the device,
// in order one frame duration apart, each copy showing that frame's pattern, opaque.
TEST_P(LinuxCameraFramesTest, FramesOfTheCamerasOwnFormatReachTheMainThreadShowingThePattern) {
  const TCameraCase& test = GetParam();
  TLinuxVideoCaptureDevice& camera = Camera(test.path);
  TFrameRecorder recorder(camera);
  std::vector<std::unique_ptr<imaging::TBitmap>> copies;
  recorder.OnFrame([&] {
    copies.push_back(std::make_unique<imaging::TBitmap>());
    camera.SampleBufferToBitmap(*copies.back(), true);
  });
  camera.StartCapture();
  ASSERT_EQ(camera.State(), TCaptureDeviceState::Capturing) << camera.LastStartError();
  EXPECT_EQ(camera.LastStartError(), "");
  recorder.WaitForFrames(4);
  EXPECT_NE(camera.FrameCaps().find(test.format), std::string::npos) << camera.FrameCaps();
  EXPECT_EQ(camera.Converts(), test.converts);
  camera.StopCapture();
  EXPECT_EQ(camera.State(), TCaptureDeviceState::Stopped);

  const auto [num, den] = FrameRate(test.path);
  const auto& events = recorder.Events();
  std::int64_t previous = -1;
  for (std::size_t i = 0; i < copies.size(); ++i) {
    SCOPED_TRACE("frame event " + std::to_string(i));
    EXPECT_EQ(events[i].sender, &camera);
    EXPECT_EQ(events[i].thread, MainThreadID());
    const std::int64_t n = test_camera::FrameIndex(events[i].time, events[i].first_time, num, den);
    EXPECT_GT(n, previous);
    previous = n;
    EXPECT_EQ(copies[i]->Width(), test.width);
    EXPECT_EQ(copies[i]->Height(), test.height);
    EXPECT_TRUE(ShowsFrame(*copies[i], n, test.width, test.height, test.margin, test.tolerance));
  }
}

INSTANTIATE_TEST_SUITE_P(Cameras, LinuxCameraFramesTest, ::testing::ValuesIn(kCameras),
                         [](const auto& camera) {
                           std::string name = camera.param.path + 14;  // after "/test-cameras/"
                           for (char& c : name) {
                             if (c == '-')
                               c = '_';
                           }
                           return name;
                         });

// A bitmap of another size with `set_size` false receives the frame scaled bilinearly to it, and
// the frames that follow are read back at that size until a copy with `set_size` true.
TEST_F(LinuxCameraTest, CopyIntoABitmapOfAnotherSizeScalesTheFrameToIt) {
  TLinuxVideoCaptureDevice& camera = Camera("/test-cameras/bgrx");  // 200 x 150
  TFrameRecorder recorder(camera);
  imaging::TBitmap half(100, 75);
  imaging::TBitmap own_size;
  imaging::TBitmap after_reset;
  recorder.OnFrame([&] {
    switch (recorder.Events().size()) {
      case 1:
        camera.SampleBufferToBitmap(half, false);
        break;
      case 2:
        camera.SampleBufferToBitmap(own_size, true);  // read back at the requested half size
        break;
      case 4:
        camera.SampleBufferToBitmap(after_reset, true);  // frame 3 came at the camera's size
        break;
      default:
        break;
    }
  });
  camera.StartCapture();
  ASSERT_EQ(camera.State(), TCaptureDeviceState::Capturing) << camera.LastStartError();
  recorder.WaitForFrames(4);
  camera.StopCapture();

  const auto [num, den] = FrameRate("/test-cameras/bgrx");
  const auto& events = recorder.Events();
  const std::int64_t first =
      test_camera::FrameIndex(events[0].time, events[0].first_time, num, den);
  EXPECT_EQ(half.Width(), 100);
  EXPECT_EQ(half.Height(), 75);
  EXPECT_TRUE(ShowsFrame(half, first, 200, 150, 1.5, 4));
  EXPECT_EQ(own_size.Width(), 100);
  EXPECT_EQ(own_size.Height(), 75);
  EXPECT_EQ(after_reset.Width(), 200);
  EXPECT_EQ(after_reset.Height(), 150);
}

// Without a start there is no frame: the bitmap stays as it is, also an empty one without
// set_size; after a stop the same.
TEST_F(LinuxCameraTest, CopyBeforeTheFirstStartAndAfterAStopLeavesTheBitmap) {
  TLinuxVideoCaptureDevice& camera = Camera("/test-cameras/yuy2");
  TFrameRecorder recorder(camera);
  imaging::TBitmap empty;
  imaging::TBitmap sized(3, 2);
  sized.Clear(0xFF102030u);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "before the first start" : "after a stop");
    EXPECT_NO_THROW(camera.SampleBufferToBitmap(empty, false));
    EXPECT_NO_THROW(camera.SampleBufferToBitmap(empty, true));
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_NO_THROW(camera.SampleBufferToBitmap(sized, true));
    EXPECT_EQ(sized.Width(), 3);
    if (round == 0) {
      camera.StartCapture();
      recorder.WaitForFrames(1);
      camera.StopCapture();
    }
  }
  imaging::TBitmapData data;
  ASSERT_TRUE(sized.Map(imaging::TMapAccess::Read, data));
  EXPECT_EQ(data.GetPixel(2, 1), 0xFF102030u);
  sized.Unmap(data);
}

struct TFailedStartCase {
  const char* path;
  const char* reason;  // the start of the reason the device keeps
};

// A start that fails at any step leaves the device stopped, releases what it made, raises
// nothing and keeps the reason; the next start tries again from the beginning, and the failed
// one leaves the way free for another camera.
TEST_F(LinuxCameraTest, FailedStartsLeaveTheCameraStoppedWithTheirReason) {
  const TFailedStartCase cases[] = {
      {"/test-cameras/busy",
       "The camera is in use by another program (Device '/test-cameras/busy' is busy)."},
      {"/test-cameras/unbound", kSourceNotCreated},
      {"/test-cameras/fails-at-once", "The camera did not start. Could not read from resource."},
      {"/test-cameras/error-on-start",
       "The camera did not start. Could not apply the camera's settings."},
  };
  for (const TFailedStartCase& test : cases) {
    SCOPED_TRACE(test.path);
    TLinuxVideoCaptureDevice& camera = Camera(test.path);
    for (int attempt = 0; attempt < 2; ++attempt) {
      EXPECT_NO_THROW(camera.StartCapture());
      EXPECT_EQ(camera.State(), TCaptureDeviceState::Stopped);
      EXPECT_EQ(camera.LastStartError(), test.reason);
      EXPECT_EQ(camera.FrameCaps(), "");
      EXPECT_EQ(runtime::SyncListCount(), 0u);
    }
  }
  TLinuxVideoCaptureDevice& good = Camera("/test-cameras/yuy2");
  TFrameRecorder recorder(good);
  good.StartCapture();
  recorder.WaitForFrames(1);
  EXPECT_EQ(good.LastStartError(), "");
}

// A camera whose stream fails after its first frames stays Capturing (the device does not watch
// the stream) and delivers no further frame; its stop ends it as usual.
TEST_F(LinuxCameraTest, CameraFailingAfterItsFramesStaysCapturingUntilStopped) {
  const std::string path = "/test-cameras/fails";
  TLinuxVideoCaptureDevice& camera = Camera(path);
  TFrameRecorder recorder(camera);
  const auto [num, den] = FrameRate(path);
  const int last = CameraSetup(path).fault_frames - 1;
  std::unique_ptr<runtime::TMainThreadWait> last_frame =
      std::make_unique<runtime::TMainThreadWait>();
  recorder.OnFrame([&] {
    const auto& events = recorder.Events();
    if (test_camera::FrameIndex(events.back().time, events.back().first_time, num, den) == last)
      last_frame->Signal();
  });
  camera.StartCapture();
  ASSERT_EQ(camera.State(), TCaptureDeviceState::Capturing);
  last_frame->Wait();  // the newest frame always comes through: the last one before the error
  EXPECT_EQ(camera.State(), TCaptureDeviceState::Capturing);
  camera.StopCapture();
  EXPECT_EQ(camera.State(), TCaptureDeviceState::Stopped);
  const auto& events = recorder.Events();
  EXPECT_EQ(test_camera::FrameIndex(events.back().time, events.back().first_time, num, den), last);
}

// Corrupt JPEG frames and frames shorter than their caps never reach the main thread: they are
// refused and counted, and the whole frames between them arrive intact, numbered from the
// camera's first frame although that one was refused.
TEST_F(LinuxCameraTest, CorruptAndShortFramesAreRefusedAndCounted) {
  for (const char* path : {"/test-cameras/corrupt-mjpeg", "/test-cameras/short-frames"}) {
    SCOPED_TRACE(path);
    TLinuxVideoCaptureDevice& camera = Camera(path);
    TFrameRecorder recorder(camera);
    const auto [num, den] = FrameRate(path);
    std::vector<std::int64_t> indexes;
    std::vector<std::uint64_t> refused;
    std::vector<std::unique_ptr<imaging::TBitmap>> copies;
    recorder.OnFrame([&] {
      const auto& events = recorder.Events();
      indexes.push_back(
          test_camera::FrameIndex(events.back().time, events.back().first_time, num, den));
      refused.push_back(camera.RefusedFrames());
      copies.push_back(std::make_unique<imaging::TBitmap>());
      camera.SampleBufferToBitmap(*copies.back(), true);
    });
    camera.StartCapture();
    ASSERT_EQ(camera.State(), TCaptureDeviceState::Capturing);
    recorder.WaitForFrames(4);
    camera.StopCapture();
    for (std::size_t i = 0; i < indexes.size(); ++i) {
      SCOPED_TRACE("frame " + std::to_string(indexes[i]));
      EXPECT_EQ(indexes[i], static_cast<std::int64_t>(2 * i + 1));  // each whole one, none lost
      EXPECT_EQ(refused[i], i + 1);  // every spoilt frame before it, the first one included
      EXPECT_TRUE(ShowsFrame(*copies[i], indexes[i], 320, 240, 2.5, 48));
    }
  }
}

// A stop while the frame pump waits in the hand-over for the main thread serves that hand-over
// (no event is raised for it) before the pipeline stops, and completes at once.
TEST_F(LinuxCameraTest, StopWhileAFrameWaitsForTheMainThreadServesItAndCompletes) {
  TLinuxVideoCaptureDevice& camera = Camera("/test-cameras/yuy2");
  TFrameRecorder recorder(camera);
  for (int cycle = 0; cycle < 3; ++cycle) {
    camera.StartCapture();
    ASSERT_EQ(camera.State(), TCaptureDeviceState::Capturing);
    capture_test::WaitForPendingCalls(1);  // the pump holds a frame in the hand-over
    camera.StopCapture();
    EXPECT_EQ(camera.State(), TCaptureDeviceState::Stopped);
    EXPECT_EQ(camera.DeferredStops(), 0u);
    // The let-go hand-over's call may still be queued; it does nothing and leaves nothing.
    runtime::CheckSynchronize();
    EXPECT_EQ(runtime::SyncListCount(), 0u);
  }
  EXPECT_TRUE(recorder.Events().empty());
}

// A stop while the pump waits for a frame that never comes (a silent camera, one whose stream
// failed) ends that wait by stopping the pipeline before it waits for the pump.
TEST_F(LinuxCameraTest, StopWhileThePumpWaitsForAFrameThatNeverComesCompletes) {
  for (const char* path : {"/test-cameras/silent", "/test-cameras/fails"}) {
    SCOPED_TRACE(path);
    TLinuxVideoCaptureDevice& camera = Camera(path);
    TFrameRecorder recorder(camera);
    camera.StartCapture();
    ASSERT_EQ(camera.State(), TCaptureDeviceState::Capturing);
    ASSERT_NE(camera.Session(), nullptr);
    // The silent camera sends nothing; the failing one sends its frames, then nothing.
    const int frames =
        std::string_view(path) == "/test-cameras/silent" ? 0 : CameraSetup(path).fault_frames;
    recorder.WaitForFrames(frames);
    // The pump waits in the sink.
    ASSERT_TRUE(
        SessionCounters().WaitForPulls(*camera.Session(), static_cast<std::uint64_t>(frames) + 1));
    camera.StopCapture();
    EXPECT_EQ(camera.State(), TCaptureDeviceState::Stopped);
    EXPECT_EQ(SessionCounters().LiveSessions(), 0);
  }
}

// Main thread: serves queued calls until `done` holds.
void ServeUntil(const std::function<bool()>& done) {
  while (!done())
    runtime::CheckSynchronize(1000);
}

// A stop from inside the camera's own frame event cannot wait for the pump, which waits for that
// very event: the device is Stopped at once and the stopped start is finished by a queued call
// once the event has returned. A start from inside the event (a restart) works the same way.
TEST_F(LinuxCameraTest, StopAndRestartFromInsideTheFrameEventFinishOnceItHasReturned) {
  TLinuxVideoCaptureDevice& camera = Camera("/test-cameras/bgrx");
  TFrameRecorder recorder(camera);
  TCaptureDeviceState state_in_event = TCaptureDeviceState::Capturing;
  std::size_t deferred_in_event = 0;
  recorder.OnFrame([&] {
    if (recorder.Events().size() == 1) {
      camera.StopCapture();
      state_in_event = camera.State();
      deferred_in_event = camera.DeferredStops();
    } else if (recorder.Events().size() == 2) {
      camera.StartCapture();  // stops (deferred) and starts again
    }
  });
  camera.StartCapture();
  recorder.WaitForFrames(1);
  EXPECT_EQ(state_in_event, TCaptureDeviceState::Stopped);
  EXPECT_EQ(deferred_in_event, 1u);
  ServeUntil([&] { return camera.DeferredStops() == 0; });
  EXPECT_EQ(camera.State(), TCaptureDeviceState::Stopped);

  camera.StartCapture();
  recorder.WaitForFrames(3);  // the second frame restarted it; the third comes from the restart
  EXPECT_EQ(camera.State(), TCaptureDeviceState::Capturing);
  ServeUntil([&] { return camera.DeferredStops() == 0; });
  camera.StopCapture();
  EXPECT_EQ(camera.State(), TCaptureDeviceState::Stopped);
}

// Inside the first frame event: stop, start, wait there for the new session's frame, stop again
// with its next frame in the hand-over. A stop outside the event then finishes every stopped
// session: none left pending, no pump left running, nothing touched twice.
// Rounds: whether the outside stop finds a stopped session's hand-over still in flight (its wait
// then serves the other's queued continuation) depends on the threads' timing.
TEST_F(LinuxCameraTest, TwoStopsInsideTheFrameEventThenAStopOutsideFinishesBoth) {
  TLinuxVideoCaptureDevice& camera = Camera("/test-cameras/yuy2");
  const std::int64_t sessions = SessionCounters().LiveSessions();
  for (int round = 0; round < 30; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    int events = 0;
    std::unique_ptr<runtime::TMainThreadWait> second_frame;
    camera.SetOnSampleBufferReady([&](runtime::TObject*, std::int64_t) {
      ++events;
      if (events == 2 && second_frame)
        second_frame->Signal();
      if (events != 1)
        return;
      camera.StopCapture();
      camera.StartCapture();
      ASSERT_EQ(camera.State(), TCaptureDeviceState::Capturing);
      second_frame = std::make_unique<runtime::TMainThreadWait>();
      second_frame->Wait();                  // the new session's frame, inside this event
      capture_test::WaitForPendingCalls(1);  // its next frame waits in the hand-over
      camera.StopCapture();
      EXPECT_EQ(camera.State(), TCaptureDeviceState::Stopped);
    });
    camera.StartCapture();
    ServeUntil([&] { return events >= 2; });
    camera.StopCapture();
    EXPECT_EQ(camera.State(), TCaptureDeviceState::Stopped);
    EXPECT_EQ(camera.DeferredStops(), 0u);
    EXPECT_EQ(SessionCounters().LiveSessions(), sessions);
    runtime::CheckSynchronize();  // continuations left queued find nothing to do
    EXPECT_EQ(events, 2);
    camera.SetOnSampleBufferReady({});
  }
}

// Once the main-thread call queue has shut down (the program is ending) hand-overs are refused
// in the pump; a running camera still stops at once.
TEST_F(LinuxCameraTest, StopAfterTheCallQueueHasShutDownCompletes) {
  TLinuxVideoCaptureDevice& camera = Camera("/test-cameras/yuy2");
  TFrameRecorder recorder(camera);
  camera.StartCapture();
  capture_test::WaitForPendingCalls(1);
  runtime::DoneThreadModule();  // wakes the waiting hand-over with an error
  camera.StopCapture();
  EXPECT_EQ(camera.State(), TCaptureDeviceState::Stopped);
  EXPECT_TRUE(recorder.Events().empty());
  runtime::InitThreadModule();  // for the fixture's end
}

// Start and stop cycles with frames in flight: each start a new pipeline whose frames count
// from its own first one, each stop complete, nothing left waiting.
TEST_F(LinuxCameraTest, HundredsOfStartStopCyclesWithFramesInFlight) {
  TLinuxVideoCaptureDevice& camera = Camera("/test-cameras/bgra");
  TFrameRecorder recorder(camera);
  imaging::TBitmap copy;
  recorder.OnFrame([&] { camera.SampleBufferToBitmap(copy, true); });
  for (int cycle = 0; cycle < 200; ++cycle) {
    camera.StartCapture();
    ASSERT_EQ(camera.State(), TCaptureDeviceState::Capturing) << "cycle " << cycle;
    recorder.WaitForFrames(cycle + 1);
    if (cycle % 2 == 1)
      capture_test::WaitForPendingCalls(1);  // stop with the next frame in the hand-over
    camera.StopCapture();
    ASSERT_EQ(camera.State(), TCaptureDeviceState::Stopped);
  }
  // The let-go hand-over's call may still be queued; it does nothing and leaves nothing.
  runtime::CheckSynchronize();
  EXPECT_EQ(runtime::SyncListCount(), 0u);
  ASSERT_FALSE(recorder.Events().empty());
  const auto& last = recorder.Events().back();
  const auto [num, den] = FrameRate("/test-cameras/bgra");
  EXPECT_TRUE(  // a frame of the last start, numbered from that start's first
      ShowsFrame(copy, test_camera::FrameIndex(last.time, last.first_time, num, den), 64, 48, 1.5,
                 0));
}

}  // namespace
}  // namespace capture::testing
