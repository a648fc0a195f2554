#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>

#include "capture/linux/linux_capture_session_observer.h"

namespace capture::testing {

// The Linux capture sessions' observer of the tests: counts the sessions in existence and the
// frame pumps running, and each session's pulls from its sink, so that a test can wait until a
// pump waits for a frame.
//
// Threads: the sessions call it on the main thread and on their pumps; every field is guarded
// by lock_, and waits_ wakes WaitForPulls on each pull and each session's end.
class TSessionCounters final : public ILinuxCaptureSessionObserver {
 public:
  // Sessions made while these counters were installed that have not ended yet, and their pumps
  // running (any thread).
  std::int64_t LiveSessions() const;
  std::int64_t RunningPumps() const;
  // Returns true once the pump of `session` has asked its sink for `count` samples in all (it
  // then waits for the camera's next frame, or has it); false when the session ends first or
  // does not report to these counters. A handshake for tests.
  bool WaitForPulls(const TLinuxCaptureSession& session, std::uint64_t count);

  // ILinuxCaptureSessionObserver
  void SessionMade(const TLinuxCaptureSession& session) override;
  void SessionEnded(const TLinuxCaptureSession& session) override;
  void PumpStarted(const TLinuxCaptureSession& session) override;
  void PumpEnded(const TLinuxCaptureSession& session) override;
  void PullingSample(const TLinuxCaptureSession& session) override;

 private:
  mutable std::mutex lock_;
  std::condition_variable waits_;
  std::map<const TLinuxCaptureSession*, std::uint64_t> pulls_;  // of the live sessions
  std::int64_t pumps_ = 0;
};

// The counters that the Linux capture tests read: installed as the sessions' observer on the
// first call, for the rest of the process (the tests' fixtures call it before they make
// sessions). Main thread.
TSessionCounters& SessionCounters();

}  // namespace capture::testing
