#include "capture/grabber/frame_grabber.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "capture/grabber/grabber_errors.h"
#include "capture/support/fake_frame_surface.h"
#include "capture/support/gate.h"
#include "capture/support/main_thread_fixture.h"
#include "imaging/bitmap/bitmap.h"
#include "imaging/bitmap/bitmap_data.h"
#include "runtime/main_thread_wait.h"
#include "runtime/thread.h"

namespace capture_test {
namespace {

using capture::TFrameGrabber;
using capture::TFrameSize;
using runtime::CurrentThreadId;
using runtime::MainThreadID;
using runtime::TThreadMethod;

constexpr std::int32_t kWidth = 8;
constexpr std::int32_t kHeight = 4;

// Every pixel of `bitmap` against the pattern of `frame` sampled at the bitmap's size, opaque.
::testing::AssertionResult HoldsFrame(imaging::TBitmap& bitmap, std::uint32_t frame,
                                      TFrameSize source = {kWidth, kHeight}) {
  imaging::TBitmapData data;
  if (!bitmap.Map(imaging::TMapAccess::Read, data))
    return ::testing::AssertionFailure() << "bitmap cannot be read";
  ::testing::AssertionResult result = ::testing::AssertionSuccess();
  for (std::int32_t y = 0; y < data.Height() && result; ++y) {
    for (std::int32_t x = 0; x < data.Width() && result; ++x) {
      const std::int32_t sx = x * source.X / data.Width();
      const std::int32_t sy = y * source.Y / data.Height();
      const std::uint32_t expected = PatternPixel(frame, sx, sy) | 0xFF000000u;
      const std::uint32_t actual = data.GetPixel(x, y);
      if (actual != expected) {
        result = ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << std::hex
                                               << actual << ", not " << expected;
      }
    }
  }
  bitmap.Unmap(data);
  return result;
}

// A grabber on a fake surface; its frame event records what it saw and then runs `on_event_`.
// Counts the calls handed to the main thread through the queue's wake-up hook.
class GrabberTest : public TMainThreadFixture {
 protected:
  struct Event {
    runtime::TObject* sender;
    std::int64_t time;
    std::uint32_t thread;
  };

  void SetUp() override {
    TMainThreadFixture::SetUp();
    runtime::SetWakeMainThread(runtime::TNotifyMethod::FromFunction(&CountWake, &wakes_));
    grabber_->SetSampleBufferReady([this](runtime::TObject* sender, std::int64_t time) {
      events_.push_back({sender, time, CurrentThreadId()});
      if (on_event_)
        on_event_();
    });
  }
  void TearDown() override {
    grabber_.reset();
    TMainThreadFixture::TearDown();
  }

  static void CountWake(void* counter, runtime::TObject* /*sender*/) {
    ++*static_cast<int*>(counter);  // under the queue's lock
  }
  int Wakes() {
    std::lock_guard<std::recursive_mutex> lock(runtime::ThreadLock());
    return wakes_;
  }

  // One frame presented on the main thread: the hand-over runs at once.
  void PresentOnMain(std::uint32_t frame, std::int64_t time) {
    surface_.SetFrameNumber(frame);
    grabber_->PresentImage(time);
  }

  TFakeFrameSurface surface_{kWidth, kHeight};
  std::unique_ptr<TFrameGrabber> grabber_ = std::make_unique<TFrameGrabber>(surface_);
  std::vector<Event> events_;  // main thread only
  std::function<void()> on_event_;
  int wakes_ = 0;  // guarded by the queue's lock
};

TEST_F(GrabberTest, FramesFlowOnlyBetweenStartAndStopPresenting) {
  PresentOnMain(1, 10);  // before StartPresenting
  grabber_->StartPresenting();
  EXPECT_TRUE(grabber_->Running());
  PresentOnMain(2, 20);
  grabber_->StopPresenting();
  PresentOnMain(3, 30);
  ASSERT_EQ(events_.size(), 1u);
  EXPECT_EQ(events_[0].sender, grabber_.get());
  EXPECT_EQ(events_[0].time, 20);
  EXPECT_EQ(surface_.Loads(), 1);  // the dropped frames were not even read back
  EXPECT_FALSE(grabber_->BufferLoaded());
}

TEST_F(GrabberTest, FrameWaitsInTheHandOverForTheMainThreadAndLaterFramesAreDropped) {
  grabber_->StartPresenting();
  surface_.SetFrameNumber(1);
  std::uint32_t presenter_id = 0;
  std::thread presenter([&] {
    presenter_id = CurrentThreadId();
    grabber_->PresentImage(100);
  });
  WaitForPendingCalls();
  EXPECT_TRUE(grabber_->BufferLoaded());
  EXPECT_TRUE(events_.empty());  // nothing happens until the main thread serves the call
  // Frames presented meanwhile are dropped before the lock (the presenter holds it).
  surface_.SetFrameNumber(2);
  grabber_->PresentImage(200);
  std::thread other([&] { grabber_->PresentImage(300); });
  other.join();
  EXPECT_EQ(surface_.Loads(), 1);
  runtime::CheckSynchronize();
  presenter.join();
  ASSERT_EQ(events_.size(), 1u);
  EXPECT_EQ(events_[0].time, 100);
  EXPECT_EQ(events_[0].thread, MainThreadID());
  EXPECT_NE(presenter_id, MainThreadID());
  EXPECT_FALSE(grabber_->BufferLoaded());
  EXPECT_EQ(surface_.CopiedFrame(), 1u);
}

TEST_F(GrabberTest, FailedHandOverGoesBackToThePresenterAndLaterFramesStillFlow) {
  grabber_->StartPresenting();
  on_event_ = [] { throw runtime::EInvalidOperation("handler failed"); };
  bool returned = false;
  std::thread presenter([&] {
    grabber_->PresentImage(1);  // never throws
    returned = true;
  });
  WaitForPendingCalls();
  runtime::CheckSynchronize();  // the handler's error goes to the waiting presenter
  presenter.join();
  EXPECT_TRUE(returned);
  EXPECT_EQ(grabber_->FailedHandOvers(), 1u);
  EXPECT_FALSE(grabber_->BufferLoaded());
  on_event_ = nullptr;
  PresentOnMain(2, 2);
  EXPECT_EQ(events_.size(), 2u);
}

TEST_F(GrabberTest, FailedReadBackDropsTheFrameSilently) {
  grabber_->StartPresenting();
  surface_.SetFailLoad(true);
  PresentOnMain(1, 1);
  EXPECT_TRUE(events_.empty());
  EXPECT_FALSE(grabber_->BufferLoaded());
  surface_.SetFailLoad(false);
  PresentOnMain(2, 2);
  EXPECT_EQ(events_.size(), 1u);
}

// ---- SampleBufferToBitmap ----

// Copies whose rows are padded or not, opaque already (a plain copy) or not (alpha set on the
// way): the bitmap holds the frame, every alpha 255, and knows itself opaque.
TEST_F(GrabberTest, CopyWithSetSizeTakesTheFrameSizeAndMakesItOpaque) {
  for (const bool opaque_copy : {false, true}) {
    for (const std::int32_t padding : {0, 3}) {
      SCOPED_TRACE(testing::Message() << "opaque copy " << opaque_copy << ", padding " << padding);
      grabber_->StartPresenting();
      surface_.SetPitchPadding(padding);
      surface_.SetOpaqueCopy(opaque_copy);
      imaging::TBitmap bitmap(3, 9);
      on_event_ = [&] { grabber_->SampleBufferToBitmap(bitmap, true); };
      PresentOnMain(5, 50);
      EXPECT_EQ(bitmap.Width(), kWidth);
      EXPECT_EQ(bitmap.Height(), kHeight);
      EXPECT_TRUE(HoldsFrame(bitmap, 5));
      EXPECT_TRUE(bitmap.Opaque());
      EXPECT_EQ(grabber_->RequestedBufferSize(), TFrameSize{});
      EXPECT_EQ(surface_.Locks(), surface_.Unlocks());
    }
  }
}

// Where the platform converts straight into the bitmap's rows, nothing is locked or copied (its
// failure is a case of CopyErrorsRaiseTheirClassAndTextAndReleaseEverything).
TEST_F(GrabberTest, CopyThatThePlatformWritesItselfLocksNothing) {
  grabber_->StartPresenting();
  surface_.SetDirectWrite(true);
  imaging::TBitmap bitmap;
  on_event_ = [&] { grabber_->SampleBufferToBitmap(bitmap, true); };
  PresentOnMain(6, 60);
  EXPECT_TRUE(HoldsFrame(bitmap, 6));
  EXPECT_TRUE(bitmap.Opaque());
  EXPECT_EQ(surface_.DirectWrites(), 1);
  EXPECT_EQ(surface_.Locks(), 0);
}

TEST_F(GrabberTest, CopyWithoutSetSizeScalesAndLaterFramesKeepThatSize) {
  grabber_->StartPresenting();
  imaging::TBitmap half(kWidth / 2, kHeight / 2);
  imaging::TBitmap full;
  bool set_size = false;
  on_event_ = [&] { grabber_->SampleBufferToBitmap(set_size ? full : half, set_size); };
  PresentOnMain(1, 1);  // read back at its own size, then again at the bitmap's
  EXPECT_TRUE(HoldsFrame(half, 1));
  EXPECT_EQ(grabber_->RequestedBufferSize(), (TFrameSize{kWidth / 2, kHeight / 2}));
  PresentOnMain(2, 2);  // already at the bitmap's size: no second read-back
  EXPECT_TRUE(HoldsFrame(half, 2));
  set_size = true;
  PresentOnMain(3, 3);  // still read back small; the copy takes that size
  EXPECT_EQ(full.Width(), kWidth / 2);
  set_size = false;
  PresentOnMain(4, 4);  // back at the frame's own size
  const std::vector<TFrameSize> expected = {
      {0, 0}, {kWidth / 2, kHeight / 2}, {kWidth / 2, kHeight / 2}, {kWidth / 2, kHeight / 2},
      {0, 0}, {kWidth / 2, kHeight / 2}};
  EXPECT_EQ(surface_.LoadTargets(), expected);
  grabber_->StartPresenting();  // a new start forgets the requested size
  EXPECT_EQ(grabber_->RequestedBufferSize(), TFrameSize{});
}

TEST_F(GrabberTest, TwoCopiesInOneEventGiveTheSameFrame) {
  grabber_->StartPresenting();
  imaging::TBitmap first;
  imaging::TBitmap second;
  on_event_ = [&] {
    grabber_->SampleBufferToBitmap(first, true);
    surface_.SetFrameNumber(99);  // the camera moves on; the copy does not
    grabber_->SampleBufferToBitmap(second, true);
  };
  PresentOnMain(7, 7);
  EXPECT_TRUE(HoldsFrame(first, 7));
  EXPECT_TRUE(first.EqualsBitmap(second));
}

TEST_F(GrabberTest, CopyWithoutAFrameLeavesTheBitmapAlone) {
  struct Case {
    const char* what;
    bool has_surface;
    bool frame_read_back;
  };
  const Case cases[] = {
      {"no frame surface", false, false},
      {"surface, no frame read back yet", true, false},
  };
  for (const Case& c : cases) {
    surface_.SetHasSurface(c.has_surface);
    imaging::TBitmap bitmap(2, 2);
    bitmap.Clear(0xFF112233u);
    int changes = 0;
    bitmap.SetOnChange([&](runtime::TObject*) { ++changes; });
    grabber_->SampleBufferToBitmap(bitmap, false);
    grabber_->SampleBufferToBitmap(bitmap, true);
    EXPECT_EQ(bitmap.Width(), 2) << c.what;
    EXPECT_EQ(changes, 0) << c.what;
    EXPECT_EQ(surface_.Locks(), 0) << c.what;
  }
}

TEST_F(GrabberTest, CopyErrorsRaiseTheirClassAndTextAndReleaseEverything) {
  struct Case {
    const char* what;
    std::function<void(TFakeFrameSurface&)> fault;
    TFrameSize bitmap_size;
    bool set_size;
    const char* error_class;
    const char* message;
  };
  const Case cases[] = {
      {"empty bitmap without set_size",
       [](TFakeFrameSurface&) {},
       {0, 0},
       false,
       "EBitmapIncorrectSize",
       "Incorrect size of bitmap parameter(s)."},
      {"no description",
       [](TFakeFrameSurface& s) { s.SetFailDescribe(true); },
       {kWidth, kHeight},
       false,
       "EBitmapIncorrectSize",
       "Could not retrieve surface description."},
      {"rescaled read-back fails",
       [](TFakeFrameSurface& s) { s.SetFailLoad(true); },
       {2, 2},
       false,
       "ERetrieveSurfaceContents",
       "Could not retrieve surface contents."},
      {"direct write fails",
       [](TFakeFrameSurface& s) { s.SetDirectWrite(true, true); },
       {kWidth, kHeight},
       false,
       "ERetrieveSurfaceContents",
       "Could not retrieve surface contents."},
      {"copy cannot be locked",
       [](TFakeFrameSurface& s) { s.SetFailLock(true); },
       {kWidth, kHeight},
       false,
       "ERetrieveSurfaceContents",
       "Could not retrieve surface contents."},
      {"copy smaller than it is described",
       [](TFakeFrameSurface& s) { s.SetShortCopy(true); },
       {kWidth, kHeight},
       false,
       "ERetrieveSurfaceContents",
       "Could not retrieve surface contents."},
      {"bitmap cannot be mapped (0 x 0 frame)",
       [](TFakeFrameSurface& s) { s.SetFrameSize(0, 0); },
       {4, 4},
       true,
       "EAcquireBitmapAccess",
       "Failed acquiring access to bitmap."},
  };
  for (const Case& c : cases) {
    TFakeFrameSurface surface(kWidth, kHeight);
    TFrameGrabber grabber(surface);
    if (std::string(c.error_class) == "EAcquireBitmapAccess")
      c.fault(surface);
    grabber.StartPresenting();
    grabber.PresentImage(1);  // a frame read back, no handler
    c.fault(surface);
    imaging::TBitmap bitmap(c.bitmap_size.X, c.bitmap_size.Y);
    try {
      grabber.SampleBufferToBitmap(bitmap, c.set_size);
      ADD_FAILURE() << c.what << ": nothing raised";
    } catch (const runtime::Exception& e) {
      EXPECT_TRUE(e.InheritsFromName(c.error_class)) << c.what << ": " << e.ClassName();
      EXPECT_EQ(e.Message(), c.message) << c.what;
    }
    EXPECT_EQ(surface.Locks(), surface.Unlocks()) << c.what;
    EXPECT_FALSE(bitmap.Mapped()) << c.what;
  }
  EXPECT_TRUE(capture::ERetrieveSurfaceContents("x").InheritsFromName("EGraphicsException"));
}

TEST_F(GrabberTest, EmptyBitmapIsRefusedEvenBeforeAnyFrame) {
  surface_.SetHasSurface(false);
  imaging::TBitmap bitmap;
  EXPECT_THROW(grabber_->SampleBufferToBitmap(bitmap, false), capture::EBitmapIncorrectSize);
}

// ---- stopping ----

TEST_F(GrabberTest, StopWithoutAHandOverReturnsAtOnce) {
  grabber_->StartPresenting();
  EXPECT_TRUE(grabber_->BeginStop());
  EXPECT_TRUE(grabber_->BeginStop());
  EXPECT_TRUE(grabber_->Stopping());
  EXPECT_FALSE(grabber_->Running());
  PresentOnMain(1, 1);
  EXPECT_TRUE(events_.empty());
}

TEST_F(GrabberTest, StopServesTheWaitingHandOverWithoutAnEvent) {
  grabber_->StartPresenting();
  bool presenter_returned = false;
  std::thread presenter([&] {
    grabber_->PresentImage(1);
    presenter_returned = true;
  });
  WaitForPendingCalls();
  ASSERT_EQ(grabber_->HandOversInFlight(), 1);
  EXPECT_TRUE(grabber_->BeginStop());  // the main thread serves the waiting call itself
  EXPECT_EQ(grabber_->HandOversInFlight(), 0);
  presenter.join();
  EXPECT_TRUE(presenter_returned);
  EXPECT_TRUE(events_.empty());
  // The let-go hand-over's call may still be queued; it does nothing and leaves nothing.
  runtime::CheckSynchronize();
  EXPECT_EQ(runtime::SyncListCount(), 0u);
  // A renderer that starts presenting again gets frames read back, but none handed over.
  const int wakes = Wakes();
  runtime::TMainThreadWait done;
  std::thread late([&] {
    grabber_->StartPresenting();
    grabber_->PresentImage(2);
    done.Signal();
  });
  done.Wait();
  late.join();
  EXPECT_EQ(Wakes(), wakes);
  EXPECT_TRUE(events_.empty());
}

TEST_F(GrabberTest, StopWhileAFrameIsBeingReadBackKeepsItFromTheHandOver) {
  grabber_->StartPresenting();
  TGate inside_read_back;
  TGate stop_begun;
  surface_.SetOnLoad([&] {
    inside_read_back.Open();
    stop_begun.Wait();
  });
  runtime::TMainThreadWait presented;
  std::thread presenter([&] {
    grabber_->PresentImage(1);
    presented.Signal();
  });
  inside_read_back.Wait();  // past the flag tests, holding the lock, not yet registered
  EXPECT_TRUE(grabber_->BeginStop());
  stop_begun.Open();
  presented.Wait();  // serves a hand-over, should one (wrongly) start
  presenter.join();
  EXPECT_EQ(Wakes(), 0);  // no call was ever handed to the main thread
  EXPECT_EQ(grabber_->HandOversInFlight(), 0);
  EXPECT_TRUE(events_.empty());
}

TEST_F(GrabberTest, StopFromItsOwnFrameEventFinishesAfterTheHandOver) {
  grabber_->StartPresenting();
  struct Finish {
    TFrameGrabber* grabber;
    std::uint32_t ran_on = 0;
    std::int32_t in_flight = -1;
    void Run() {
      ran_on = CurrentThreadId();
      in_flight = grabber->HandOversInFlight();
    }
  } finish{grabber_.get()};
  bool begin_stop_result = true;
  on_event_ = [&] {
    begin_stop_result = grabber_->BeginStop(TThreadMethod::Bind<&Finish::Run>(&finish));
  };
  std::thread presenter([&] { grabber_->PresentImage(1); });
  WaitForPendingCalls();
  runtime::CheckSynchronize();  // the event stops its own grabber, which must not wait here
  EXPECT_FALSE(begin_stop_result);
  EXPECT_EQ(finish.ran_on, 0u);  // not while the presenter is still held
  presenter.join();
  WaitForPendingCalls();  // the presenter queued the rest of the stop
  runtime::CheckSynchronize();
  EXPECT_EQ(finish.ran_on, MainThreadID());
  EXPECT_EQ(finish.in_flight, 0);
  EXPECT_EQ(events_.size(), 1u);
}

// A grabber whose presenting thread runs `served` once the main thread has served its
// hand-over, before the hand-over ends.
class THeldGrabber final : public TFrameGrabber {
 public:
  using TFrameGrabber::TFrameGrabber;
  std::function<void()> served;  // set before frames flow

 protected:
  void HandOverServed() override {
    if (served)
      served();
  }
};

TEST_F(GrabberTest, StopThatWaitsForADeferredStopsHandOverRunsNoContinuation) {
  THeldGrabber grabber(surface_);
  struct Finish {
    int runs = 0;
    bool inside_stop = false;
    bool ran_inside_stop = false;
    void Run() {
      ++runs;
      ran_inside_stop = ran_inside_stop || inside_stop;
    }
  } finish;
  bool deferred = false;
  grabber.SetSampleBufferReady([&](runtime::TObject*, std::int64_t) {
    deferred = !grabber.BeginStop(TThreadMethod::Bind<&Finish::Run>(&finish));
  });
  TGate second_stop;
  std::uint32_t held_call_thread = 0;
  grabber.served = [&] {
    second_stop.Wait();
    // Served only by the main thread's second stop, which waits for this hand-over to end.
    runtime::TThread::Synchronize(nullptr, [&] { held_call_thread = CurrentThreadId(); });
  };
  grabber.StartPresenting();
  std::thread presenter([&] { grabber.PresentImage(1); });
  WaitForPendingCalls();
  runtime::CheckSynchronize();  // the event stops its own grabber: deferred
  ASSERT_TRUE(deferred);
  finish.inside_stop = true;
  second_stop.Open();
  EXPECT_TRUE(grabber.BeginStop());  // outside the event: waits, and finishes the stop itself
  finish.inside_stop = false;
  presenter.join();
  EXPECT_EQ(held_call_thread, MainThreadID());
  EXPECT_EQ(grabber.HandOversInFlight(), 0);
  runtime::CheckSynchronize();  // whatever the presenter queued
  // The stop was finished by the second call: running the continuation too would finish it
  // twice (inside the second call's wait, under the caller's feet).
  EXPECT_EQ(finish.runs, 0);
  EXPECT_FALSE(finish.ran_inside_stop);
}

TEST_F(GrabberTest, StopFromAnotherGrabbersEventCompletesWithItsHandOverBehindIt) {
  TFakeFrameSurface other_surface(kWidth, kHeight);
  TFrameGrabber other(other_surface);
  int other_events = 0;
  other.SetSampleBufferReady([&](runtime::TObject*, std::int64_t) { ++other_events; });
  grabber_->StartPresenting();
  other.StartPresenting();
  std::thread first([&] { grabber_->PresentImage(1); });
  WaitForPendingCalls(1);
  std::thread second([&] { other.PresentImage(2); });
  WaitForPendingCalls(2);  // both calls wait; the main thread takes them together
  bool other_stop = true;
  on_event_ = [&] { other_stop = other.BeginStop(); };
  runtime::CheckSynchronize();
  first.join();
  second.join();
  EXPECT_TRUE(other_stop);  // its hand-over, behind this event in the batch, was let go
  EXPECT_EQ(other_events, 0);
  EXPECT_EQ(other.HandOversInFlight(), 0);
}

}  // namespace
}  // namespace capture_test
