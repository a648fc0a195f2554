#include "capture/conformance/capture_conformance.h"

#include <algorithm>
#include <cstdlib>
#include <iomanip>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include "imaging/bitmap/bitmap.h"
#include "imaging/bitmap/bitmap_data.h"
#include "imaging/bitmap/canvas_manager.h"
#include "runtime/thread.h"

namespace capture_conformance {

using capture::TCaptureDevice;
using capture::TCaptureDeviceManager;
using capture::TCaptureDeviceState;
using capture::TFrameSize;
using capture::TMediaType;
using capture::TVideoCaptureDevice;
using runtime::CurrentThreadId;
using runtime::MainThreadID;

bool LinkCaptureConformance() {
  return true;
}

void CaptureConformance::SetUp() {
  runtime::InitThreadModule();
  back_end_ = GetParam().factory();
  ASSERT_NE(back_end_, nullptr);
  cameras_ = back_end_->Cameras();
  TCaptureDeviceManager::UnInitialize();
  TCaptureDeviceManager::SetManagerFactory([this] { return back_end_->MakeRegistry(); });
}

void CaptureConformance::TearDown() {
  // No handler of the test body (which refers to its locals) may run during the teardown.
  if (back_end_) {
    for (TCaptureDevice* device : Registry().GetDevicesByMediaType(TMediaType::Video)) {
      if (auto* video = dynamic_cast<TVideoCaptureDevice*>(device))
        video->SetOnSampleBufferReady({});
    }
  }
  TCaptureDeviceManager::UnInitialize();
  TCaptureDeviceManager::SetManagerFactory({});
  back_end_.reset();
  runtime::DoneThreadModule();
  imaging::TCanvasManager::UnInitialize();
}

TCaptureDeviceManager& CaptureConformance::Registry() {
  return TCaptureDeviceManager::InternalGetCaptureDeviceManager();
}

const TTestCamera* CaptureConformance::FindCamera(TFaultMode fault, std::size_t nth) {
  for (const TTestCamera& camera : cameras_) {
    if (camera.fault == fault && nth-- == 0)
      return &camera;
  }
  return nullptr;
}

TVideoCaptureDevice& CaptureConformance::DeviceOf(const TTestCamera& camera) {
  const auto index = static_cast<std::size_t>(&camera - cameras_.data());
  const std::vector<TCaptureDevice*> video = Registry().GetDevicesByMediaType(TMediaType::Video);
  EXPECT_LT(index, video.size());
  auto* device = dynamic_cast<TVideoCaptureDevice*>(video.at(index));
  EXPECT_NE(device, nullptr);
  return *device;
}

void CaptureConformance::WaitForFrames(TVideoCaptureDevice& device, int count) {
  runtime::TMainThreadWait done;
  int seen = 0;
  const capture::TSampleBufferReadyEvent previous = device.OnSampleBufferReady();
  device.SetOnSampleBufferReady([&](runtime::TObject* sender, std::int64_t time) {
    if (++seen == count)
      done.Signal();  // counted first: a handler that raises must not stall the wait
    if (previous)
      previous(sender, time);
  });
  BackEnd().ServeUntil(done);
  device.SetOnSampleBufferReady(previous);
}

CaptureConformance::TGoodCamera CaptureConformance::GoodCamera() {
  TGoodCamera good;
  good.camera = FindCamera(TFaultMode::None);
  if (good.camera != nullptr) {
    good.device = &DeviceOf(*good.camera);
    good.baseline = BackEnd().LiveResources();
  }
  return good;
}

void CaptureConformance::CaptureFrames(TVideoCaptureDevice& device, int count) {
  device.StartCapture();
  WaitForFrames(device, count);
  device.StopCapture();
}

void CaptureConformance::ExpectStartsAgain(TVideoCaptureDevice& device, std::int64_t baseline) {
  SCOPED_TRACE("the camera starts again as usual");
  device.SetOnSampleBufferReady({});
  CaptureFrames(device, 2);
  EXPECT_EQ(BackEnd().LiveResources(), baseline);
}

namespace {

// Main thread: returns once a call of another thread waits for the main thread (e.g. a frame
// held in the hand-over), without serving it.
void WaitForPendingCall(std::size_t count = 1) {
  std::unique_lock<std::recursive_mutex> lock(runtime::ThreadLock());
  runtime::MainThreadServeCondition().wait(lock,
                                           [count] { return runtime::SyncListCount() >= count; });
}

bool ChannelsClose(std::uint32_t a, std::uint32_t b, std::int32_t tolerance) {
  for (int shift = 0; shift < 24; shift += 8) {
    const int ca = static_cast<int>((a >> shift) & 0xFFu);
    const int cb = static_cast<int>((b >> shift) & 0xFFu);
    if (std::abs(ca - cb) > tolerance)
      return false;
  }
  return true;
}

std::string Hex(std::uint32_t value) {
  std::ostringstream out;
  out << std::hex << std::setw(8) << std::setfill('0') << value;
  return out.str();
}

// Empty when every pixel of `copy` is opaque and, where the pattern says, within the camera's
// tolerance of frame `frame`; otherwise the first difference.
std::string CompareWithPattern(ICaptureBackEnd& back_end, const TTestCamera& camera,
                               imaging::TBitmap& copy, std::optional<std::uint64_t> frame) {
  imaging::TBitmapData data;
  if (!copy.Map(imaging::TMapAccess::Read, data))
    return "the copy cannot be read";
  const TFrameSize size{copy.Width(), copy.Height()};
  std::string difference;
  for (std::int32_t y = 0; y < data.Height() && difference.empty(); ++y) {
    for (std::int32_t x = 0; x < data.Width() && difference.empty(); ++x) {
      const std::uint32_t actual = data.GetPixel(x, y);
      if ((actual >> 24) != 0xFFu) {
        difference =
            "alpha of (" + std::to_string(x) + ", " + std::to_string(y) + ") is " + Hex(actual);
        break;
      }
      if (!frame)
        continue;
      const std::optional<std::uint32_t> expected =
          back_end.ExpectedPixel(camera, *frame, x, y, size);
      if (expected && !ChannelsClose(actual, *expected, camera.tolerance)) {
        difference = "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") of frame " +
                     std::to_string(*frame) + " is " + Hex(actual) + ", expected " + Hex(*expected);
      }
    }
  }
  copy.Unmap(data);
  return difference;
}

// One frame event as a test saw it.
struct TSeenFrame {
  std::optional<std::uint64_t> number;
  std::int64_t time = 0;
  TFrameSize size;
  std::string difference;  // empty: the copy matched the pattern
  bool on_main_thread = false;
};

// A handler that copies every frame at its own size and compares it with the pattern.
struct TFrameChecker {
  ICaptureBackEnd& back_end;
  const TTestCamera& camera;
  TVideoCaptureDevice& device;
  std::vector<TSeenFrame> frames;  // main thread only

  capture::TSampleBufferReadyEvent Handler() {
    return [this](runtime::TObject* sender, std::int64_t time) {
      EXPECT_EQ(sender, &device);
      imaging::TBitmap copy;
      device.SampleBufferToBitmap(copy, true);
      TSeenFrame seen;
      seen.number = back_end.FrameNumberOf(camera, copy);
      seen.time = time;
      seen.size = {copy.Width(), copy.Height()};
      seen.difference = CompareWithPattern(back_end, camera, copy, seen.number);
      seen.on_main_thread = CurrentThreadId() == MainThreadID();
      frames.push_back(seen);
    };
  }

  // Every frame at the camera's size, exact, on the main thread; numbers and times increasing.
  void ExpectExactInOrder() const {
    for (std::size_t i = 0; i < frames.size(); ++i) {
      const TSeenFrame& f = frames[i];
      SCOPED_TRACE(camera.name + ", frame event " + std::to_string(i));
      EXPECT_TRUE(f.on_main_thread);
      EXPECT_EQ(f.size, camera.size);
      EXPECT_TRUE(f.number.has_value());
      EXPECT_EQ(f.difference, "");
      if (i > 0) {
        EXPECT_GT(f.time, frames[i - 1].time);
        if (f.number && frames[i - 1].number) {
          EXPECT_GT(*f.number, *frames[i - 1].number);
        }
      }
    }
  }
};

std::string SwapAsciiCase(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 'a' + 'A');
    else if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

}  // namespace

TEST_P(CaptureConformance, ListsItsCamerasWithTheirTexts) {
  TCaptureDeviceManager& registry = Registry();
  const std::vector<TCaptureDevice*> video = registry.GetDevicesByMediaType(TMediaType::Video);
  ASSERT_EQ(video.size(), cameras_.size());
  for (std::size_t i = 0; i < video.size(); ++i) {
    SCOPED_TRACE(cameras_[i].name);
    EXPECT_EQ(video[i]->Name(), cameras_[i].name);
    EXPECT_EQ(video[i]->UniqueID(), cameras_[i].unique_id);
    EXPECT_EQ(video[i]->Description(), cameras_[i].description);
    EXPECT_EQ(video[i]->MediaType(), TMediaType::Video);
    EXPECT_EQ(video[i]->State(), TCaptureDeviceState::Stopped);
    EXPECT_EQ(video[i]->IsDefault(), i == 0);
    EXPECT_EQ(video[i]->Manager(), &registry);
    // The name finds the last camera of that name, whatever the letter case.
    std::size_t last = i;
    for (std::size_t j = 0; j < cameras_.size(); ++j) {
      if (cameras_[j].name == cameras_[i].name)
        last = j;
    }
    EXPECT_EQ(registry.GetDevicesByName(cameras_[i].name), video[last]);
    EXPECT_EQ(registry.GetDevicesByName(SwapAsciiCase(cameras_[i].name)), video[last]);
  }
  if (!video.empty()) {
    EXPECT_EQ(registry.DefaultVideoCaptureDevice(), video[0]);
  }
  EXPECT_EQ(registry.GetDevicesByName("no camera has this name"), nullptr);
}

TEST_P(CaptureConformance, FramesAreExactOpaqueAndInOrderAtTheAnnouncedSize) {
  bool any = false;
  for (const TTestCamera& camera : cameras_) {
    if (camera.fault != TFaultMode::None)
      continue;
    any = true;
    SCOPED_TRACE(camera.name);
    TVideoCaptureDevice& device = DeviceOf(camera);
    TFrameChecker checker{BackEnd(), camera, device, {}};
    device.SetOnSampleBufferReady(checker.Handler());
    device.StartCapture();
    ASSERT_EQ(device.State(), TCaptureDeviceState::Capturing);
    WaitForFrames(device, 5);
    device.StopCapture();
    EXPECT_EQ(device.State(), TCaptureDeviceState::Stopped);
    ASSERT_GE(checker.frames.size(), 5u);
    checker.ExpectExactInOrder();
  }
  if (!any)
    GTEST_SKIP() << "no camera without faults";
}

TEST_P(CaptureConformance, CopyWithoutSetSizeScalesToTheBitmapUntilSetSizeAgain) {
  const TGoodCamera good = GoodCamera();
  if (good.camera == nullptr)
    GTEST_SKIP() << kNoGoodCamera;
  TVideoCaptureDevice& device = *good.device;
  const TFrameSize half{std::max(1, good.camera->size.X / 2), std::max(1, good.camera->size.Y / 2)};
  imaging::TBitmap scaled(half.X, half.Y);
  imaging::TBitmap full;
  int events = 0;
  std::vector<std::string> differences;
  device.SetOnSampleBufferReady([&](runtime::TObject*, std::int64_t) {
    ++events;
    if (events <= 3) {
      device.SampleBufferToBitmap(scaled, false);
      EXPECT_EQ(scaled.Width(), half.X);
      EXPECT_EQ(scaled.Height(), half.Y);
      differences.push_back(CompareWithPattern(BackEnd(), *good.camera, scaled,
                                               BackEnd().FrameNumberOf(*good.camera, scaled)));
    } else {
      // The first such copy still has the size the frame was read back at; it resets the
      // requested size, so the frames after it come at their own size again.
      device.SampleBufferToBitmap(full, true);
      const TFrameSize expected =
          events == 4 ? TFrameSize{full.Width(), full.Height()} : good.camera->size;
      if (events == 4) {
        EXPECT_TRUE(expected == half || expected == good.camera->size);
      }
      EXPECT_EQ(full.Width(), expected.X);
      EXPECT_EQ(full.Height(), expected.Y);
      differences.push_back(CompareWithPattern(BackEnd(), *good.camera, full,
                                               BackEnd().FrameNumberOf(*good.camera, full)));
    }
  });
  CaptureFrames(device, 6);
  for (std::size_t i = 0; i < differences.size(); ++i)
    EXPECT_EQ(differences[i], "") << "frame event " << i;
}

TEST_P(CaptureConformance, CopyBeforeAnyFrameAndAfterStopLeavesTheBitmapAlone) {
  const TGoodCamera good = GoodCamera();
  if (good.camera == nullptr)
    GTEST_SKIP() << kNoGoodCamera;
  TVideoCaptureDevice& device = *good.device;
  imaging::TBitmap bitmap(3, 2);
  bitmap.Clear(0xFF102030u);
  int changes = 0;
  bitmap.SetOnChange([&](runtime::TObject*) { ++changes; });
  const auto expect_untouched = [&](const char* when) {
    for (const bool set_size : {false, true}) {
      EXPECT_NO_THROW(device.SampleBufferToBitmap(bitmap, set_size)) << when;
      EXPECT_EQ(changes, 0) << when;
      EXPECT_EQ(bitmap.Width(), 3) << when;
    }
  };
  expect_untouched("never started");
  CaptureFrames(device, 1);
  expect_untouched("after stop");
  if (const TTestCamera* silent = FindCamera(TFaultMode::DeliversNothing)) {
    TVideoCaptureDevice& silent_device = DeviceOf(*silent);
    silent_device.StartCapture();
    for (const bool set_size : {false, true})
      EXPECT_NO_THROW(silent_device.SampleBufferToBitmap(bitmap, set_size));
    EXPECT_EQ(changes, 0) << "started, no frame yet";
    silent_device.StopCapture();
  }
}

TEST_P(CaptureConformance, HundredsOfStartStopCyclesWithFramesInFlight) {
  const TGoodCamera good = GoodCamera();
  if (good.camera == nullptr)
    GTEST_SKIP() << kNoGoodCamera;
  TVideoCaptureDevice& device = *good.device;
  TFrameChecker checker{BackEnd(), *good.camera, device, {}};
  device.SetOnSampleBufferReady(checker.Handler());
  constexpr int kCycles = 200;
  for (int cycle = 0; cycle < kCycles; ++cycle) {
    device.StartCapture();
    ASSERT_EQ(device.State(), TCaptureDeviceState::Capturing) << "cycle " << cycle;
    if (cycle % 2 == 0)
      WaitForFrames(device, 1);  // odd cycles stop while the first frames are on their way
    if (cycle % 10 == 0)
      device.StartCapture();  // a start on a capturing device stops and starts again
    device.StopCapture();
    ASSERT_EQ(device.State(), TCaptureDeviceState::Stopped) << "cycle " << cycle;
  }
  EXPECT_EQ(BackEnd().LiveResources(), good.baseline);
  ASSERT_GE(checker.frames.size(), static_cast<std::size_t>(kCycles / 2));
  for (const TSeenFrame& f : checker.frames) {
    EXPECT_EQ(f.size, good.camera->size);
    EXPECT_EQ(f.difference, "");
  }
}

TEST_P(CaptureConformance, StopWhileAFrameWaitsForTheMainThread) {
  const TGoodCamera good = GoodCamera();
  if (good.camera == nullptr)
    GTEST_SKIP() << kNoGoodCamera;
  TVideoCaptureDevice& device = *good.device;
  int events = 0;
  device.SetOnSampleBufferReady([&](runtime::TObject*, std::int64_t) { ++events; });
  for (int round = 0; round < 3; ++round) {
    device.StartCapture();
    WaitForFrames(device, 1);
    WaitForPendingCall();  // the next frame is held in the hand-over
    const int before = events;
    device.StopCapture();  // serves the held frame itself, without an event
    EXPECT_EQ(events, before);
    EXPECT_EQ(device.State(), TCaptureDeviceState::Stopped);
    EXPECT_EQ(BackEnd().LiveResources(), good.baseline);
  }
}

TEST_P(CaptureConformance, FrameHandlerStopsItsOwnCamera) {
  const TGoodCamera good = GoodCamera();
  if (good.camera == nullptr)
    GTEST_SKIP() << kNoGoodCamera;
  TVideoCaptureDevice& device = *good.device;
  int events = 0;
  device.SetOnSampleBufferReady([&](runtime::TObject*, std::int64_t) {
    ++events;
    device.StopCapture();  // must not wait for the frame being handed over
    EXPECT_EQ(device.State(), TCaptureDeviceState::Stopped);
  });
  device.StartCapture();
  WaitForFrames(device, 1);
  EXPECT_EQ(device.State(), TCaptureDeviceState::Stopped);
  // A stop outside the event finishes whatever the first one had to leave for later.
  device.StopCapture();
  EXPECT_EQ(BackEnd().LiveResources(), good.baseline);
  EXPECT_EQ(events, 1);
  // The camera starts again as usual.
  device.SetOnSampleBufferReady([&](runtime::TObject*, std::int64_t) { ++events; });
  CaptureFrames(device, 2);
  EXPECT_GE(events, 3);
  EXPECT_EQ(BackEnd().LiveResources(), good.baseline);
}

TEST_P(CaptureConformance, FramesAreHandedOverWithoutAHandler) {
  const TGoodCamera good = GoodCamera();
  if (good.camera == nullptr)
    GTEST_SKIP() << kNoGoodCamera;
  TVideoCaptureDevice& device = *good.device;
  device.SetOnSampleBufferReady({});
  device.StartCapture();
  for (int i = 0; i < 3; ++i) {
    WaitForPendingCall();
    runtime::CheckSynchronize();  // a hand-over that raises nothing
  }
  TFrameChecker checker{BackEnd(), *good.camera, device, {}};
  device.SetOnSampleBufferReady(checker.Handler());
  WaitForFrames(device, 2);
  device.StopCapture();
  checker.ExpectExactInOrder();
}

TEST_P(CaptureConformance, TwoCopiesInOneEventAreTheSameFrame) {
  const TGoodCamera good = GoodCamera();
  if (good.camera == nullptr)
    GTEST_SKIP() << kNoGoodCamera;
  TVideoCaptureDevice& device = *good.device;
  int same = 0;
  int events = 0;
  device.SetOnSampleBufferReady([&](runtime::TObject*, std::int64_t) {
    ++events;
    imaging::TBitmap first;
    imaging::TBitmap second;
    device.SampleBufferToBitmap(first, true);
    device.SampleBufferToBitmap(second, true);
    if (!first.IsEmpty() && first.EqualsBitmap(second))
      ++same;
  });
  CaptureFrames(device, 3);
  EXPECT_EQ(same, events);
}

TEST_P(CaptureConformance, EveryFaultEndsStoppedWithNothingLeft) {
  bool any = false;
  for (const TTestCamera& camera : cameras_) {
    if (camera.fault == TFaultMode::None)
      continue;
    any = true;
    SCOPED_TRACE(camera.name);
    TVideoCaptureDevice& device = DeviceOf(camera);
    const std::int64_t baseline = BackEnd().LiveResources();
    TFrameChecker checker{BackEnd(), camera, device, {}};
    device.SetOnSampleBufferReady(checker.Handler());
    EXPECT_NO_THROW(device.StartCapture());
    switch (camera.fault) {
      case TFaultMode::FailsToStart:
        EXPECT_EQ(device.State(), TCaptureDeviceState::Stopped);
        EXPECT_EQ(BackEnd().LiveResources(), baseline);
        EXPECT_NO_THROW(device.StartCapture());  // tried again from the beginning
        EXPECT_EQ(device.State(), TCaptureDeviceState::Stopped);
        break;
      case TFaultMode::DeliversNothing:
        EXPECT_EQ(device.State(), TCaptureDeviceState::Capturing);
        break;
      case TFaultMode::FailsDelivery:
        break;
      case TFaultMode::ErrorAfterFrames:
        if (camera.frames_before_fault > 0)
          WaitForFrames(device, camera.frames_before_fault);
        break;
      case TFaultMode::CorruptFrames:
        WaitForFrames(device, 3);  // only good frames get through
        break;
      case TFaultMode::None:
        break;
    }
    EXPECT_NO_THROW(device.StopCapture());
    EXPECT_EQ(device.State(), TCaptureDeviceState::Stopped);
    EXPECT_EQ(BackEnd().LiveResources(), baseline);
    if (camera.fault == TFaultMode::FailsToStart || camera.fault == TFaultMode::DeliversNothing ||
        camera.fault == TFaultMode::FailsDelivery) {
      EXPECT_TRUE(checker.frames.empty());
    }
    checker.ExpectExactInOrder();
  }
  if (!any)
    GTEST_SKIP() << "no camera with a fault";
}

// A stop made inside a main-thread call of another thread (queued, or synchronized while that
// thread waits) whose batch holds the camera's hand-over behind it: CheckSynchronize has taken
// both, so the stop cannot wait for the main thread to reach the hand-over.
TEST_P(CaptureConformance, StopFromAMainThreadCallWithTheHandOverBehindIt) {
  const TGoodCamera good = GoodCamera();
  if (good.camera == nullptr)
    GTEST_SKIP() << kNoGoodCamera;
  TVideoCaptureDevice& device = *good.device;
  for (const bool synchronized : {false, true}) {
    SCOPED_TRACE(synchronized ? "synchronized call" : "queued call");
    int events = 0;
    bool stopped = false;
    const runtime::TThreadProcedure stop = [&] {
      device.StopCapture();
      stopped = device.State() == TCaptureDeviceState::Stopped;
    };
    std::thread caller;
    device.SetOnSampleBufferReady([&](runtime::TObject*, std::int64_t) {
      if (++events != 1)
        return;
      // Made while this hand-over is held: the camera's next one comes behind it.
      caller = std::thread([&] {
        if (synchronized)
          runtime::TThread::Synchronize(nullptr, stop);
        else
          runtime::TThread::Queue(nullptr, stop);
      });
      if (synchronized)
        WaitForPendingCall(1);  // its call is queued before this event returns
      else
        caller.join();
    });
    device.StartCapture();
    WaitForFrames(device, 1);
    WaitForPendingCall(2);  // the call, then the camera's next hand-over
    runtime::CheckSynchronize();
    if (caller.joinable())
      caller.join();
    EXPECT_TRUE(stopped);
    EXPECT_EQ(events, 1);
    runtime::CheckSynchronize();  // whatever the stop left queued does nothing
    EXPECT_EQ(BackEnd().LiveResources(), good.baseline);
  }
  ExpectStartsAgain(device, good.baseline);
}

// Inside the first frame event: stop, start, and (where a start runs while a stop is pending)
// wait there for the new start's frame, whose own event stops it again: two stops pending. A
// stop outside the events then finishes both, and the camera starts again.
TEST_P(CaptureConformance, TwoStopsPendingThenAStopOutsideTheEvent) {
  const TGoodCamera good = GoodCamera();
  if (good.camera == nullptr)
    GTEST_SKIP() << kNoGoodCamera;
  TVideoCaptureDevice& device = *good.device;
  const bool nested = BackEnd().StartsWhileAStopIsPending();
  int events = 0;
  device.SetOnSampleBufferReady([&](runtime::TObject*, std::int64_t) {
    ++events;
    if (events == 1) {
      device.StopCapture();
      device.StartCapture();
      EXPECT_EQ(device.State(), TCaptureDeviceState::Capturing);
      if (nested)
        WaitForFrames(device, 1);  // the new start's first frame, inside this event
      else
        device.StopCapture();
    } else if (events == 2) {
      device.StopCapture();  // inside the second start's own event
    }
  });
  device.StartCapture();
  WaitForFrames(device, 1);
  EXPECT_EQ(device.State(), TCaptureDeviceState::Stopped);
  device.StopCapture();
  EXPECT_EQ(device.State(), TCaptureDeviceState::Stopped);
  runtime::CheckSynchronize();  // continuations left queued find nothing to do
  EXPECT_EQ(BackEnd().LiveResources(), good.baseline);
  EXPECT_EQ(events, nested ? 2 : 1);
  ExpectStartsAgain(device, good.baseline);
}

// A start right after a stop made inside the frame event works on every back end: the device
// reports Capturing and the new start's frames arrive once the event has returned.
TEST_P(CaptureConformance, StartRightAfterAStopDeferredInsideTheFrameEvent) {
  const TGoodCamera good = GoodCamera();
  if (good.camera == nullptr)
    GTEST_SKIP() << kNoGoodCamera;
  TVideoCaptureDevice& device = *good.device;
  int events = 0;
  bool restarted = false;
  device.SetOnSampleBufferReady([&](runtime::TObject*, std::int64_t) {
    if (++events != 1)
      return;
    device.StopCapture();
    device.StartCapture();
    restarted = device.State() == TCaptureDeviceState::Capturing;
  });
  device.StartCapture();
  WaitForFrames(device, 1);
  EXPECT_TRUE(restarted);
  EXPECT_EQ(device.State(), TCaptureDeviceState::Capturing);
  EXPECT_EQ(device.LastStartError(), "");
  WaitForFrames(device, 3);  // frames of the new start
  device.StopCapture();
  EXPECT_EQ(device.State(), TCaptureDeviceState::Stopped);
  EXPECT_EQ(BackEnd().LiveResources(), good.baseline);
}

// Two cameras capturing, both with frames on their way, destroyed with the registry: each stop
// lets the other's hand-over through (or go), nothing of either start is left, and no handler
// runs once the registry is gone.
TEST_P(CaptureConformance, TwoCamerasCapturingBothDestroyedDuringFrames) {
  const TTestCamera* first = FindCamera(TFaultMode::None, 0);
  const TTestCamera* second = FindCamera(TFaultMode::None, 1);
  if (first == nullptr || second == nullptr)
    GTEST_SKIP() << "fewer than two cameras without faults";
  const std::int64_t baseline = BackEnd().LiveResources();
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    TVideoCaptureDevice& a = DeviceOf(*first);
    TVideoCaptureDevice& b = DeviceOf(*second);
    int events = 0;
    bool registry_gone = false;
    int late_events = 0;
    const capture::TSampleBufferReadyEvent count = [&](runtime::TObject*, std::int64_t) {
      ++events;
      late_events += registry_gone ? 1 : 0;
    };
    a.SetOnSampleBufferReady(count);
    b.SetOnSampleBufferReady(count);
    a.StartCapture();
    b.StartCapture();
    ASSERT_EQ(a.State(), TCaptureDeviceState::Capturing);
    ASSERT_EQ(b.State(), TCaptureDeviceState::Capturing);
    WaitForFrames(a, 1);
    WaitForFrames(b, 1);
    WaitForPendingCall(1);  // a frame is on its way
    TCaptureDeviceManager::UnInitialize();
    registry_gone = true;
    runtime::CheckSynchronize();  // whatever the stops left queued touches no camera
    EXPECT_EQ(late_events, 0);
    EXPECT_GE(events, 2);
    EXPECT_EQ(BackEnd().LiveResources(), baseline);
  }
}

// A camera destroyed with a stop pending finishes it first, here from inside a call of another
// thread whose batch holds the pending stop's continuation behind it: the continuation can no
// longer be dropped from the queue and must find nothing to do.
TEST_P(CaptureConformance, DestroyedWithAStopPendingAndItsContinuationBehind) {
  const TTestCamera* camera = FindCamera(TFaultMode::None);
  if (camera == nullptr)
    GTEST_SKIP() << kNoGoodCamera;
  const std::int64_t baseline = BackEnd().LiveResources();
  TVideoCaptureDevice& device = DeviceOf(*camera);
  bool destroyed = false;
  const runtime::TThreadProcedure destroy = [&] {
    TCaptureDeviceManager::UnInitialize();
    destroyed = true;
  };
  int events = 0;
  device.SetOnSampleBufferReady([&](runtime::TObject*, std::int64_t) {
    if (++events != 1)
      return;
    device.StopCapture();  // pending: its continuation is queued once this event has returned
    std::thread([&] { runtime::TThread::Queue(nullptr, destroy); }).join();
  });
  device.StartCapture();
  WaitForPendingCall(1);
  runtime::CheckSynchronize();  // the first frame event
  WaitForPendingCall(2);        // the destruction, then the continuation
  runtime::CheckSynchronize();
  EXPECT_TRUE(destroyed);
  EXPECT_EQ(events, 1);
  runtime::CheckSynchronize();
  EXPECT_EQ(BackEnd().LiveResources(), baseline);
}

}  // namespace capture_conformance

namespace capture_conformance {

TEST_P(CaptureConformance, ListsTheFormatsEachCameraOffersItsDefaultFirst) {
  for (const TTestCamera& camera : cameras_) {
    SCOPED_TRACE(camera.name);
    const std::vector<capture::TVideoFormat> formats = DeviceOf(camera).Formats();
    EXPECT_EQ(formats, camera.formats);
    ASSERT_FALSE(formats.empty());
    EXPECT_EQ((TFrameSize{formats[0].width, formats[0].height}), camera.size);
  }
}

namespace {

// The sizes of the frames one start delivers, copied at their own size.
std::vector<TFrameSize> SizesOfOneStart(
    TVideoCaptureDevice& device, const std::function<void(TVideoCaptureDevice&, int)>& wait) {
  std::vector<TFrameSize> sizes;
  device.SetOnSampleBufferReady([&](runtime::TObject* /*sender*/, std::int64_t /*time*/) {
    imaging::TBitmap copy;
    device.SampleBufferToBitmap(copy, true);
    sizes.push_back({copy.Width(), copy.Height()});
  });
  device.StartCapture();
  EXPECT_EQ(device.State(), TCaptureDeviceState::Capturing);
  if (device.State() == TCaptureDeviceState::Capturing)
    wait(device, 2);
  device.StopCapture();
  device.SetOnSampleBufferReady({});
  return sizes;
}

}  // namespace

TEST_P(CaptureConformance, StartsInEachOfferedFormatAndInItsDefaultWithoutOne) {
  bool any = false;
  const auto wait = [this](TVideoCaptureDevice& device, int count) {
    WaitForFrames(device, count);
  };
  for (const TTestCamera& camera : cameras_) {
    if (camera.fault != TFaultMode::None || camera.formats.size() < 2)
      continue;
    any = true;
    TVideoCaptureDevice& device = DeviceOf(camera);
    // In the listed order, so that the start without a format follows one in another format
    // (a camera that kept the last format set would show it).
    for (auto format = camera.formats.begin(); format != camera.formats.end(); ++format) {
      SCOPED_TRACE(camera.name + " in " + capture::FormatText(*format));
      device.SetStartFormat(*format);
      const std::vector<TFrameSize> sizes = SizesOfOneStart(device, wait);
      ASSERT_GE(sizes.size(), 2u);
      for (const TFrameSize& size : sizes)
        EXPECT_EQ(size, (TFrameSize{format->width, format->height}));
    }
    SCOPED_TRACE(camera.name + " without a start format");
    device.SetStartFormat(std::nullopt);
    const std::vector<TFrameSize> sizes = SizesOfOneStart(device, wait);
    ASSERT_GE(sizes.size(), 2u);
    for (const TFrameSize& size : sizes)
      EXPECT_EQ(size, camera.size);
  }
  if (!any)
    GTEST_SKIP() << "no camera offers two formats";
}

TEST_P(CaptureConformance, AFormatTheCameraDoesNotOfferFailsTheStartAndLeavesNothing) {
  const TGoodCamera good = GoodCamera();
  if (good.camera == nullptr)
    GTEST_SKIP() << kNoGoodCamera;
  TVideoCaptureDevice& device = *good.device;
  device.SetStartFormat(
      capture::TVideoFormat{good.camera->size.X + 2, good.camera->size.Y + 2, 0, ""});
  device.StartCapture();
  EXPECT_EQ(device.State(), TCaptureDeviceState::Stopped);
  device.StopCapture();
  EXPECT_EQ(BackEnd().LiveResources(), good.baseline);
  // The camera's own format again: it starts.
  device.SetStartFormat(std::nullopt);
  device.StartCapture();
  EXPECT_EQ(device.State(), TCaptureDeviceState::Capturing);
  device.StopCapture();
  EXPECT_EQ(BackEnd().LiveResources(), good.baseline);
}

}  // namespace capture_conformance
