#include "capture/linux/support/session_counters.h"

#include "capture/linux/linux_capture_session.h"

namespace capture::testing {

std::int64_t TSessionCounters::LiveSessions() const {
  const std::lock_guard<std::mutex> lock(lock_);
  return static_cast<std::int64_t>(pulls_.size());
}

std::int64_t TSessionCounters::RunningPumps() const {
  const std::lock_guard<std::mutex> lock(lock_);
  return pumps_;
}

bool TSessionCounters::WaitForPulls(const TLinuxCaptureSession& session, std::uint64_t count) {
  std::unique_lock<std::mutex> lock(lock_);
  bool reached = false;
  waits_.wait(lock, [&] {
    const auto found = pulls_.find(&session);
    reached = found != pulls_.end() && found->second >= count;
    return reached || found == pulls_.end();
  });
  return reached;
}

void TSessionCounters::SessionMade(const TLinuxCaptureSession& session) {
  const std::lock_guard<std::mutex> lock(lock_);
  pulls_[&session] = 0;
}

void TSessionCounters::SessionEnded(const TLinuxCaptureSession& session) {
  {
    const std::lock_guard<std::mutex> lock(lock_);
    pulls_.erase(&session);
  }
  waits_.notify_all();
}

void TSessionCounters::PumpStarted(const TLinuxCaptureSession& /*session*/) {
  const std::lock_guard<std::mutex> lock(lock_);
  ++pumps_;
}

void TSessionCounters::PumpEnded(const TLinuxCaptureSession& /*session*/) {
  const std::lock_guard<std::mutex> lock(lock_);
  --pumps_;
}

void TSessionCounters::PullingSample(const TLinuxCaptureSession& session) {
  {
    const std::lock_guard<std::mutex> lock(lock_);
    ++pulls_[&session];
  }
  waits_.notify_all();
}

TSessionCounters& SessionCounters() {
  // Made and installed once; it uninstalls itself at the process's end, after every session.
  struct TInstalled {
    TInstalled() { TLinuxCaptureSession::SetObserver(&counters); }
    ~TInstalled() { TLinuxCaptureSession::SetObserver(nullptr); }
    TSessionCounters counters;
  };
  static TInstalled installed;
  return installed.counters;
}

}  // namespace capture::testing
