#pragma once

namespace capture {

class TLinuxCaptureSession;

// What a Linux capture session reports of its life: its making and its end, its frame pump's
// start and end, and each time the pump asks the sink for a sample. Tests install one to count
// sessions and pumps and to wait until a pump waits for a frame; the program installs none, and
// then a session reports nothing (the pump's loop tests one pointer).
//
// A session reports to the observer installed when it was made (TLinuxCaptureSession::
// SetObserver), for its whole life: that observer must outlive every session made while it was
// installed.
//
// Threads: SessionMade and SessionEnded are called on the thread that makes and destroys the
// session (the main thread), PumpStarted, PullingSample and PumpEnded on the session's frame
// pump, with no lock of the session or its grabber held. An implementation guards its own state.
class ILinuxCaptureSessionObserver {
 public:
  virtual ~ILinuxCaptureSessionObserver() = default;

  // The session is being made (nothing of it built yet) and has ended (its pump joined).
  virtual void SessionMade(const TLinuxCaptureSession& session) = 0;
  virtual void SessionEnded(const TLinuxCaptureSession& session) = 0;
  // The frame pump has started and is about to end.
  virtual void PumpStarted(const TLinuxCaptureSession& session) = 0;
  virtual void PumpEnded(const TLinuxCaptureSession& session) = 0;
  // The pump is about to ask the sink for a sample: it then waits for the camera's next frame,
  // or has it.
  virtual void PullingSample(const TLinuxCaptureSession& session) = 0;
};

}  // namespace capture
