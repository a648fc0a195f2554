#include "capture/grabber/capture_stops.h"

#include <utility>

namespace capture {

namespace {

// Counts one of the object's own calls on the stack.
class TBusyScope {
 public:
  explicit TBusyScope(int& busy) : busy_(busy) { ++busy_; }
  TBusyScope(const TBusyScope&) = delete;
  TBusyScope& operator=(const TBusyScope&) = delete;
  ~TBusyScope() { --busy_; }

 private:
  int& busy_;
};

}  // namespace

TCaptureStops::~TCaptureStops() {
  // From here on a continuation, queued or run inside the waits below, does nothing.
  self_.reset();
  std::vector<std::unique_ptr<IStoppingStart>> pending = std::move(pending_);
  pending_.clear();
  for (std::unique_ptr<IStoppingStart>& start : pending) {
    TFrameGrabber* grabber = start->Grabber();
    // No continuation: none may be queued for a destroyed object.
    if (grabber != nullptr && !grabber->BeginStop()) {
      // Destroyed from inside this start's own frame event: its presenting thread is still in
      // the hand-over. Left as it is rather than waited for (which would never end).
      static_cast<void>(start.release());
      continue;
    }
    start->Finish();
  }
}

runtime::TThreadProcedure TCaptureStops::Continuation() const {
  return [self = std::weak_ptr<TCaptureStops*>(self_)] {
    if (const std::shared_ptr<TCaptureStops*> stops = self.lock())
      (*stops)->Continue();
  };
}

void TCaptureStops::Stop(std::unique_ptr<IStoppingStart> start) {
  {
    const TBusyScope busy(busy_);
    if (start) {
      TFrameGrabber* grabber = start->Grabber();
      const bool ended = grabber == nullptr || grabber->BeginStop(Continuation());
      start->StopStream();
      if (ended)
        start->Finish();
      else
        pending_.push_back(std::move(start));
    }
  }
  FinishLoop();
}

void TCaptureStops::FinishReady() {
  FinishLoop();
}

void TCaptureStops::FinishLoop() {
  const TBusyScope busy(busy_);
  do {
    go_again_ = false;
    FinishPass();
  } while (go_again_);
}

void TCaptureStops::FinishPass() {
  std::vector<std::unique_ptr<IStoppingStart>> taken = std::move(pending_);
  pending_.clear();
  for (std::unique_ptr<IStoppingStart>& start : taken) {
    TFrameGrabber* grabber = start->Grabber();
    if (grabber != nullptr && !grabber->BeginStop(Continuation())) {
      pending_.push_back(std::move(start));  // still inside its frame event
      continue;
    }
    start->Finish();
    start.reset();
  }
}

void TCaptureStops::Continue() {
  if (busy_ > 0) {
    go_again_ = true;  // the call on the stack goes round once more
    return;
  }
  FinishLoop();
  if (after_continue_)
    after_continue_();
}

}  // namespace capture
