#include "capture/grabber/frame_grabber.h"

#include <condition_variable>
#include <cstddef>
#include <cstring>
#include <utility>

#include "capture/grabber/grabber_errors.h"
#include "capture/grabber/move_reset_alpha.h"
#include "imaging/bitmap/bitmap.h"
#include "imaging/bitmap/bitmap_data.h"
#include "runtime/main_thread_wait.h"

namespace capture {

namespace {

// Depth of frame events running on this thread (only ever the main thread).
thread_local int frame_event_depth = 0;

struct TFrameEventScope {
  TFrameEventScope() { ++frame_event_depth; }
  ~TFrameEventScope() { --frame_event_depth; }
  TFrameEventScope(const TFrameEventScope&) = delete;
  TFrameEventScope& operator=(const TFrameEventScope&) = delete;
};

// Unlocks the system-memory copy on every way out of the copy.
class TSystemMemoryLock {
 public:
  explicit TSystemMemoryLock(IFrameSurface& surface) : surface_(surface) {}
  TSystemMemoryLock(const TSystemMemoryLock&) = delete;
  TSystemMemoryLock& operator=(const TSystemMemoryLock&) = delete;
  ~TSystemMemoryLock() { surface_.UnlockSystemMemory(); }

 private:
  IFrameSurface& surface_;  // not owning
};

// The frame's rows into the mapped bitmap, once: a plain copy (one block when the rows are
// contiguous in both) when the frame is opaque already, else with the alpha set on the way.
// Either way the bitmap is opaque afterwards.
void CopyOpaque(const TLockedFrame& frame, imaging::TBitmapData& data) {
  const auto row_bytes = static_cast<std::size_t>(data.Width()) * 4;
  if (frame.Opaque && frame.Pitch == data.Pitch &&
      static_cast<std::size_t>(data.Pitch) == row_bytes) {
    std::memcpy(data.Data, frame.Data, row_bytes * static_cast<std::size_t>(data.Height()));
  } else {
    for (std::int32_t y = 0; y < data.Height(); ++y) {
      const std::uint8_t* from = frame.Data + static_cast<std::ptrdiff_t>(y) * frame.Pitch;
      if (frame.Opaque)
        std::memcpy(data.GetScanline(y), from, row_bytes);
      else
        MoveResetAlpha(from, data.GetScanline(y), data.Width());
    }
  }
  data.Opaque = true;
}

// The locked system-memory copy of `surface` into `bitmap`, mapped into `data` for writing.
void CopyFrame(IFrameSurface& surface, imaging::TBitmap& bitmap, imaging::TBitmapData& data) {
  TLockedFrame frame;
  if (!surface.LockSystemMemory(frame))
    throw ERetrieveSurfaceContents(kSRetrieveSurfaceContents);
  const TSystemMemoryLock unlock(surface);
  // Never read past the copy: a copy smaller than the bitmap has no frame for it.
  if (frame.Width < bitmap.Width() || frame.Height < bitmap.Height() ||
      (frame.Data == nullptr && !bitmap.IsEmpty()))
    throw ERetrieveSurfaceContents(kSRetrieveSurfaceContents);
  if (!bitmap.Map(imaging::TMapAccess::Write, data))
    throw EAcquireBitmapAccess(kSAcquireBitmapAccess);
  CopyOpaque(frame, data);
}

}  // namespace

// One hand-over between a presenting thread and the main thread. The presenting thread waits
// until it is Done: served by the main thread, cancelled by a stop, or dropped unrun by the call
// queue (its shutdown). `lock` is a leaf: nothing else is taken while it is held.
struct TFrameGrabber::THandOverCall {
  enum class TStep : std::uint8_t { Waiting, Running, Done };
  std::mutex lock;
  std::condition_variable changed;
  TStep step = TStep::Waiting;  // guarded by lock
  std::exception_ptr error;     // the frame event's; written before Done, read after it

  void Finish() {
    {
      std::lock_guard<std::mutex> guard(lock);
      step = TStep::Done;
    }
    changed.notify_all();
  }
  // Main thread: Running means that the hand-over's Sync is on the main thread's stack.
  bool CancelUnlessRunning() {
    bool running = false;
    {
      std::lock_guard<std::mutex> guard(lock);
      running = step == TStep::Running;
      if (step == TStep::Waiting)
        step = TStep::Done;
    }
    changed.notify_all();
    return running;
  }
};

TFrameGrabber::TFrameGrabber(IFrameSurface& surface) : FSurface(surface) {}

TFrameGrabber::~TFrameGrabber() {
  // No presenting thread is inside PresentImage any more (the stream has stopped); the lock
  // orders this end after the last one's.
  std::lock_guard<std::mutex> lock(FVMRLock);
  FRunning.store(false);
  FSampleBufferReady = nullptr;
}

bool TFrameGrabber::InsideFrameEvent() {
  return frame_event_depth > 0;
}

void TFrameGrabber::StartPresenting() {
  FRunning.store(true);
  {
    std::lock_guard<std::mutex> lock(surface_lock_);
    FRequestedBufferSize = {};
  }
  FBufferLoaded.store(false);
}

void TFrameGrabber::StopPresenting() {
  FRunning.store(false);
}

TFrameSize TFrameGrabber::RequestedBufferSize() const {
  std::lock_guard<std::mutex> lock(surface_lock_);
  return FRequestedBufferSize;
}

std::int32_t TFrameGrabber::HandOversInFlight() const {
  std::lock_guard<std::mutex> lock(hand_over_lock_);
  return hand_overs_in_flight_;
}

bool TFrameGrabber::RegisterHandOver(const std::shared_ptr<THandOverCall>& call) {
  std::lock_guard<std::mutex> lock(hand_over_lock_);
  if (stopping_.load())
    return false;
  ++hand_overs_in_flight_;
  hand_over_ = call;
  return true;
}

runtime::TThreadProcedure TFrameGrabber::DeregisterHandOver() {
  std::lock_guard<std::mutex> lock(hand_over_lock_);
  --hand_overs_in_flight_;
  if (hand_overs_in_flight_ > 0)
    return {};
  hand_over_.reset();
  if (stop_wait_ != nullptr)
    stop_wait_->Signal();
  runtime::TThreadProcedure finish_later = std::exchange(finish_later_, {});
  // On the main thread a queued call runs at once: the caller runs it, outside the locks.
  if (!finish_later || runtime::CurrentThreadId() == runtime::MainThreadID())
    return finish_later;
  // Under the lock: a BeginStop that finishes the stop itself either drops the continuation
  // before this point or returns after the call is in the queue, where the back end can drop
  // it. The queued call ends the grabber only after the stream has stopped, that is after
  // this thread has left PresentImage.
  try {
    runtime::TThread::Queue(nullptr, finish_later);
  } catch (...) {
    // The call queue is shut down; the back end finishes its stop when it is destroyed.
  }
  return {};
}

void TFrameGrabber::PresentImage(std::int64_t start_time) noexcept {
  if (!FRunning.load() || FBufferLoaded.load())
    return;  // dropped
  std::unique_lock<std::mutex> vmr_lock(FVMRLock);
  bool loaded = false;
  try {
    std::lock_guard<std::mutex> surface_lock(surface_lock_);
    loaded = FSurface.LoadBufferToSystemMemory(FRequestedBufferSize);
    frame_read_back_ = frame_read_back_ || loaded;
  } catch (...) {
    loaded = false;  // a failing read-back drops the frame, whatever way it fails
  }
  if (!loaded)
    return;
  auto call = std::make_shared<THandOverCall>();
  if (!RegisterHandOver(call))
    return;
  FBufferLoadTime = start_time;
  FBufferLoaded.store(true);
  HandOver(call);
  if (call->error)
    failed_hand_overs_.fetch_add(1);  // the frame event's error goes no further
  HandOverServed();
  // Also after a failed hand-over, so that later frames are handed over again.
  FBufferLoaded.store(false);
  const runtime::TThreadProcedure finish_now = DeregisterHandOver();
  vmr_lock.unlock();
  if (finish_now) {
    // On the main thread: the rest of the stop runs here, and may end the grabber.
    try {
      runtime::TThread::Queue(nullptr, finish_now);
    } catch (...) {
      // The call queue is shut down; the back end finishes its stop when it is destroyed.
    }
  }
}

void TFrameGrabber::HandOver(const std::shared_ptr<THandOverCall>& call) noexcept {
  const auto run = [](TFrameGrabber* grabber, THandOverCall& c) {
    {
      std::lock_guard<std::mutex> lock(c.lock);
      if (c.step != THandOverCall::TStep::Waiting)
        return;  // cancelled by a stop: the grabber may be gone already
      c.step = THandOverCall::TStep::Running;
    }
    try {
      grabber->Sync();
    } catch (...) {
      c.error = std::current_exception();
    }
    c.Finish();  // the grabber is not touched after this
  };
  if (runtime::CurrentThreadId() == runtime::MainThreadID()) {
    run(this, *call);
    return;
  }
  // Queued, not synchronized: a stop can then let this thread go whatever the main thread is
  // running (a call of the same batch, a nested loop) instead of waiting for this call to come.
  // Held by the queued call only: when the call queue frees the call without running it, this
  // thread is let go all the same.
  struct TDropGuard {
    std::shared_ptr<THandOverCall> call;
    explicit TDropGuard(std::shared_ptr<THandOverCall> c) : call(std::move(c)) {}
    TDropGuard(const TDropGuard&) = delete;
    TDropGuard& operator=(const TDropGuard&) = delete;
    ~TDropGuard() { call->Finish(); }
  };
  try {
    auto guard = std::make_shared<TDropGuard>(call);
    runtime::TThread::Queue(
        nullptr, runtime::TThreadProcedure([this, run, guard] { run(this, *guard->call); }));
  } catch (...) {
    call->error = std::current_exception();  // refused: the call queue has been shut down
    call->Finish();
  }
  std::unique_lock<std::mutex> lock(call->lock);
  call->changed.wait(lock, [&] { return call->step == THandOverCall::TStep::Done; });
}

void TFrameGrabber::Sync() {
  if (!FBufferLoaded.load() || stopping_.load())
    return;
  {
    const TFrameEventScope scope;
    if (FSampleBufferReady)
      FSampleBufferReady(this, FBufferLoadTime);
  }
  FBufferLoaded.store(false);
}

bool TFrameGrabber::BeginStop(runtime::TThreadProcedure finish_later) {
  runtime::TMainThreadWait own_wait;
  runtime::TMainThreadWait* wait = nullptr;
  {
    std::lock_guard<std::mutex> lock(hand_over_lock_);
    stopping_.store(true);
    FRunning.store(false);
    if (hand_overs_in_flight_ == 0) {
      finish_later_ = {};
      return true;
    }
    // A hand-over still waiting for the main thread is let go at once, without an event; one
    // whose frame event the main thread is running (further up its stack) cannot be waited for.
    if (hand_over_ && hand_over_->CancelUnlessRunning()) {
      finish_later_ = std::move(finish_later);  // an empty one drops what an earlier call left
      return false;
    }
    // This call finishes the stop: a continuation left by an earlier, deferred call must not
    // run behind it (it would run inside the wait below, while the caller still holds what
    // it finishes).
    finish_later_ = {};
    if (stop_wait_ == nullptr)
      stop_wait_ = &own_wait;
    wait = stop_wait_;
  }
  // The presenting thread, let go or served, leaves the hand-over without the main thread's
  // help; main-thread calls are served meanwhile all the same (a presenting thread may have
  // more to hand over before it has left).
  wait->Wait();
  std::lock_guard<std::mutex> lock(hand_over_lock_);
  if (stop_wait_ == &own_wait)
    stop_wait_ = nullptr;
  return true;
}

void TFrameGrabber::SampleBufferToBitmap(imaging::TBitmap& bitmap, bool set_size) {
  if (!set_size && bitmap.IsEmpty())
    throw EBitmapIncorrectSize(kSBitmapIncorrectSize);
  TFrameSize source;
  {
    std::lock_guard<std::mutex> lock(surface_lock_);
    // Before the first read-back there is no frame, as without a surface.
    if (!FSurface.HasFrameSurface() || !frame_read_back_)
      return;
    if (!FSurface.GetSourceSize(source))
      throw EBitmapIncorrectSize(kSRetrieveSurfaceDesc);
  }
  // Outside the lock: the bitmap announces its new size to its handlers.
  if (set_size)
    bitmap.SetSize(source.X, source.Y);
  imaging::TBitmapData data;
  bool written = true;
  {
    std::lock_guard<std::mutex> lock(surface_lock_);
    if (set_size) {
      FRequestedBufferSize = {};
    } else if (bitmap.Width() != source.X || bitmap.Height() != source.Y) {
      FRequestedBufferSize = {bitmap.Width(), bitmap.Height()};
      if (!FSurface.LoadBufferToSystemMemory(FRequestedBufferSize))
        throw ERetrieveSurfaceContents(kSRetrieveSurfaceContents);
    }
    const TFrameSize size{bitmap.Width(), bitmap.Height()};
    if (!bitmap.IsEmpty() && FSurface.CanWriteFrame(size)) {
      // The conversion writes the bitmap's rows itself: no copy in between.
      if (!bitmap.Map(imaging::TMapAccess::Write, data))
        throw EAcquireBitmapAccess(kSAcquireBitmapAccess);
      written = FSurface.WriteFrame(data.Data, data.Pitch, size);
      data.Opaque = written;
    } else {
      CopyFrame(FSurface, bitmap, data);
    }
  }
  // After the surface lock is left: the change is announced to the bitmap's handlers.
  bitmap.Unmap(data);
  if (!written)
    throw ERetrieveSurfaceContents(kSRetrieveSurfaceContents);
}

}  // namespace capture
