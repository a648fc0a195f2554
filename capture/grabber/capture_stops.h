#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "capture/grabber/frame_grabber.h"
#include "runtime/thread.h"

namespace capture {

// One start of a camera that is being stopped: the back end's stream (pipeline or graph) with
// the grabber its frames go through. Main thread only.
class IStoppingStart {
 public:
  virtual ~IStoppingStart() = default;
  // The start's grabber; null when it has none (a start that failed before it had one).
  virtual TFrameGrabber* Grabber() = 0;
  // Right after the grabber's BeginStop, whatever it returned: what of the stop may run while
  // the presenting thread is still inside a hand-over (it must not wait for that thread).
  virtual void StopStream() {}
  // The rest of the stop, once no hand-over of the grabber is in flight (it may wait for the
  // presenting thread to leave); the start is destroyed right after.
  virtual void Finish() = 0;
};

// The stop protocol of every capture back end: "a stop while a frame is being handed over".
// A back end's DoStopCapture takes its current start out (so the device reports Stopped) and
// hands it to Stop. A stop from anywhere outside that start's own frame event finishes it at
// once (the grabber lets a waiting hand-over go). From inside that event it cannot wait for the
// hand-over: the start is kept as pending, and finished by a call queued to the main thread
// once the hand-over has ended, or by the next Stop, FinishReady or the destruction, whichever
// comes first. A new start of the device may be made meanwhile.
//
// Re-entrancy: a stop's wait serves main-thread calls, which may stop, start or finish this
// device again. Every pending start is taken out of the list before anything is called on it,
// so no walk ever meets an entry another call finished; the queued continuation, when it runs
// inside one of this object's own calls, does nothing there and lets that call go round again.
//
// Threads: created, used and destroyed on the main thread.
class TCaptureStops {
 public:
  // `after_continue` (may be empty) runs after every queued continuation, outside this object's
  // own calls: a back end that holds a start back while a stop is pending starts it there.
  explicit TCaptureStops(runtime::TThreadMethod after_continue = {})
      : after_continue_(after_continue), self_(std::make_shared<TCaptureStops*>(this)) {}
  TCaptureStops(const TCaptureStops&) = delete;
  TCaptureStops& operator=(const TCaptureStops&) = delete;
  // Finishes every pending start (not from inside the frame event of one of them: such a start
  // is left unfinished, with nothing left that refers to this object). A continuation still
  // queued, even one the main thread has already taken in a batch, then finds this object gone.
  ~TCaptureStops();

  // Stops `start` (null: nothing to stop), then finishes every pending start that can be.
  void Stop(std::unique_ptr<IStoppingStart> start);
  // Finishes every pending start whose hand-over has ended (all of them, outside their frame
  // events).
  void FinishReady();
  // Pending starts: stopped from inside their own frame event, not finished yet.
  std::size_t Pending() const { return pending_.size(); }

 private:
  // The call queued by a grabber once the hand-over of a pending start has ended.
  void Continue();
  // The continuation handed to the grabbers: runs Continue while this object exists.
  runtime::TThreadProcedure Continuation() const;
  // One pass over the pending starts, each taken out while it is worked on.
  void FinishPass();
  // Runs FinishPass until no continuation came in meanwhile.
  void FinishLoop();

  runtime::TThreadMethod after_continue_;
  std::vector<std::unique_ptr<IStoppingStart>> pending_;
  int busy_ = 0;           // depth of this object's own calls on the stack
  bool go_again_ = false;  // a continuation ran inside one of them
  // The continuations' way to this object; emptied when it goes.
  std::shared_ptr<TCaptureStops*> self_;
};

}  // namespace capture
