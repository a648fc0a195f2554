#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "capture/device/video_capture_device.h"
#include "capture/grabber/frame_surface.h"
#include "runtime/object.h"
#include "runtime/thread.h"

namespace imaging {
class TBitmap;
}

namespace capture {

// The platform-independent logic of a frame grabber: for each frame a presenting thread reads
// the frame back into a BGRA system-memory copy (through IFrameSurface) and hands it over to the
// main thread, waiting there until the frame event has been handled; during that event the
// main thread copies the frame into a bitmap. At most one frame is in flight; frames presented
// while one is pending, or while presenting is off, are dropped.
//
// Threads and locks. The back end creates, stops and destroys the grabber on the main thread;
// its presenting threads call StartPresenting, StopPresenting and PresentImage; Sync and
// SampleBufferToBitmap run on the main thread.
// - FVMRLock is held by PresentImage from the read-back to the end of the hand-over (including
//   the wait for the main thread) and by the destructor. Nothing else takes it.
// - surface_lock_ guards FRequestedBufferSize, frame_read_back_ and every IFrameSurface call. It is
//   never held while waiting for another thread or while calling out to handlers. Order:
//   FVMRLock, then surface_lock_ or hand_over_lock_, then the runtime's ThreadLock.
// - hand_over_lock_ guards the hand-over count, the hand-over in flight and the stop's wait and
//   continuation; the continuation is queued under it, so that a BeginStop that returns true
//   knows that none will be queued after it. Each hand-over has a lock of its own, a leaf.
// - FRunning, FBufferLoaded and stopping_ are atomic flags, tested without a lock;
//   FBufferLoadTime is written before the hand-over and read in Sync (ordered by the hand-over).
//
// The hand-over is a call queued to the main thread (runtime::TThread::Queue) that the
// presenting thread waits for; a stop can cancel it while it waits, so a stop never depends on
// the main thread reaching that call (it may sit behind the very call the stop is made from, in
// the batch CheckSynchronize took).
//
// Stopping. The stop protocol calls BeginStop on the main thread before it stops the stream. From
// then on no hand-over starts; one still waiting for the main thread is cancelled by BeginStop
// (no event is raised for it, and its queued call, when it runs, touches nothing). When BeginStop
// returns true no presenting thread waits in the hand-over and none will, so stopping the stream
// cannot wait for the main thread. Only then may the grabber be destroyed, once the stream has been
// stopped (no presenting thread inside PresentImage).
//
// Back ends do not call BeginStop themselves: their DoStopCapture hands the start to the stop
// protocol, TCaptureStops (capture_stops.h), which begins the stop, stops the stream and
// finishes or keeps the start as that protocol says.
class TFrameGrabber : public runtime::TObject {
 public:
  // `surface` is borrowed and must outlive the grabber.
  explicit TFrameGrabber(IFrameSurface& surface);
  TFrameGrabber(const TFrameGrabber&) = delete;
  TFrameGrabber& operator=(const TFrameGrabber&) = delete;
  // Main thread, after BeginStop and after the stream has stopped. Takes FVMRLock while it
  // gives up its state.
  ~TFrameGrabber() override;

  std::string_view ClassName() const override { return "TFrameGrabber"; }

  // The grabber's frame event (sender: the grabber), set by the device right after creation
  // on the main thread, before frames flow.
  void SetSampleBufferReady(TSampleBufferReadyEvent handler) {
    FSampleBufferReady = std::move(handler);
  }

  // ---- presenting threads ----

  // Sets FRunning, resets FRequestedBufferSize to (0, 0) and clears FBufferLoaded.
  void StartPresenting();
  // Clears FRunning: later frames are dropped.
  void StopPresenting();
  // One presented frame with its start time (100 ns units). Dropped at once, before the lock,
  // while not running or while a frame is pending. Otherwise under FVMRLock: read back at
  // FRequestedBufferSize (a failure drops the frame silently), then, unless stopping has
  // begun, FBufferLoadTime and FBufferLoaded are set and Sync runs on the main thread through
  // a queued call this thread waits for (at once when called on the main thread), unless a stop
  // cancels it first. FBufferLoaded is
  // cleared when the hand-over ends, also after a failed one. Never throws: an error of the
  // hand-over comes back here and is counted (FailedHandOvers), never passed on.
  void PresentImage(std::int64_t start_time) noexcept;

  // ---- main thread ----

  // The hand-over: when a frame is pending and no stop has begun, raises the frame event with
  // FBufferLoadTime and then clears FBufferLoaded (only after the event returned normally).
  void Sync();

  // Copies the latest frame read back into `bitmap`, every pixel's alpha 255:
  // 1. `set_size` false and an empty bitmap: EBitmapIncorrectSize "Incorrect size of bitmap
  //    parameter(s)." (before any test for a frame);
  // 2. no frame surface, or no frame read back yet: nothing, the bitmap untouched;
  // 3. source size undescribable: EBitmapIncorrectSize "Could not retrieve surface
  //    description.";
  // 4. `set_size`: the bitmap takes the source size; FRequestedBufferSize back to (0, 0);
  // 5. else, when the bitmap's size differs from the source: FRequestedBufferSize becomes the
  //    bitmap's size (kept for later frames) and the current frame is read back at it at once;
  //    a failure raises ERetrieveSurfaceContents "Could not retrieve surface contents.";
  // 6. the copy cannot be locked (none yet, or smaller than the bitmap):
  //    ERetrieveSurfaceContents "Could not retrieve surface contents.";
  // 7. the bitmap cannot be mapped for writing: EAcquireBitmapAccess "Failed acquiring access to
  //    bitmap.";
  // 8. every row copied once, through MoveResetAlpha unless the copy is opaque already
  //    (TLockedFrame::Opaque); or, where the platform can (IFrameSurface::CanWriteFrame), its
  //    conversion writes the rows itself with no copy made (a failure then raises
  //    ERetrieveSurfaceContents "Could not retrieve surface contents." after the unmapping).
  //    The bitmap is then marked opaque (TBitmap::Opaque). The copy is unlocked and the bitmap
  //    unmapped (which announces the change) on every way out.
  // Safe also outside the frame event: it then waits at most for a read-back in progress.
  void SampleBufferToBitmap(imaging::TBitmap& bitmap, bool set_size);

  // Begins the stop (see the class comment); also clears FRunning. Repeated calls are
  // harmless. Returns true when no presenting thread is or will be waiting in the hand-over: a
  // hand-over still waiting for the main thread is cancelled, and the calling (main) thread
  // serves main-thread calls until the presenting thread has left it. This works from any
  // main-thread context (a queued or synchronized call, a timer, a modal loop, another
  // grabber's frame event). Called while the main thread runs this grabber's own frame event
  // (anywhere up its stack), it cannot wait for that hand-over without hanging: it then
  // returns false at once, and `finish_later` (when set; an empty one drops that of an
  // earlier call) is queued to the main thread (runtime::TThread::Queue) as soon as that
  // hand-over has ended; the back end finishes its stop there. A queued call cannot always be
  // dropped (the main thread may have taken it in a batch already), so `finish_later` must
  // itself find out whether the back end is still there. A later call that returns true
  // finishes the stop itself: the continuation is then dropped and never queued after it (one
  // queued before stays queued and finds nothing to do).
  bool BeginStop(runtime::TThreadProcedure finish_later = {});

  // ---- state, for the back ends and tests ----

  bool Running() const { return FRunning.load(); }
  bool BufferLoaded() const { return FBufferLoaded.load(); }
  bool Stopping() const { return stopping_.load(); }
  TFrameSize RequestedBufferSize() const;
  // Time stamp of the frame last read back for hand-over (main thread, inside the event).
  std::int64_t BufferLoadTime() const { return FBufferLoadTime; }
  // Hand-overs registered and not yet ended.
  std::int32_t HandOversInFlight() const;
  // Hand-overs whose frame event raised.
  std::uint64_t FailedHandOvers() const { return failed_hand_overs_.load(); }
  // The lock under which every IFrameSurface call is made.
  std::mutex& SurfaceLock() { return surface_lock_; }
  // True while the calling thread runs the frame event of any grabber.
  static bool InsideFrameEvent();

 protected:
  // Presenting thread, once the main thread has served a hand-over and before the hand-over
  // ends; does nothing. A seam for tests that hold the presenting thread at that point.
  virtual void HandOverServed() {}

 private:
  struct THandOverCall;

  // Registers a hand-over unless stopping has begun; false when it must not start.
  bool RegisterHandOver(const std::shared_ptr<THandOverCall>& call);
  // Runs Sync on the main thread for `call` and returns once it is Done (served, cancelled by
  // a stop, or dropped by the call queue); the frame event's error is left in the call.
  void HandOver(const std::shared_ptr<THandOverCall>& call) noexcept;
  // Ends a registered hand-over; the last one wakes a waiting stop, or queues the continuation
  // of a deferred one (under hand_over_lock_); on the main thread it returns the continuation
  // instead, for the caller to run once it holds no lock.
  runtime::TThreadProcedure DeregisterHandOver();

  IFrameSurface& FSurface;  // not owning: the back end's platform part
  TSampleBufferReadyEvent FSampleBufferReady;
  std::mutex FVMRLock;
  mutable std::mutex surface_lock_;
  std::atomic<bool> FRunning{false};
  TFrameSize FRequestedBufferSize;  // guarded by surface_lock_
  bool frame_read_back_ = false;    // a read-back has succeeded; guarded by surface_lock_
  std::int64_t FBufferLoadTime = 0;
  std::atomic<bool> FBufferLoaded{false};
  std::atomic<bool> stopping_{false};
  std::atomic<std::uint64_t> failed_hand_overs_{0};

  mutable std::mutex hand_over_lock_;
  std::int32_t hand_overs_in_flight_ = 0;          // guarded by hand_over_lock_
  std::shared_ptr<THandOverCall> hand_over_;       // in flight; guarded by hand_over_lock_
  runtime::TMainThreadWait* stop_wait_ = nullptr;  // not owning: BeginStop's; hand_over_lock_
  runtime::TThreadProcedure finish_later_;         // guarded by hand_over_lock_
};

}  // namespace capture
