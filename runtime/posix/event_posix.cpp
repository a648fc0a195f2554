#include <chrono>

#include "runtime/event.h"

namespace runtime {

TEvent::TEvent(bool initially_set) : set_(initially_set) {}

TEvent::~TEvent() = default;

void TEvent::SetEvent() {
  // Notified under the lock: a waiter returns only after this has let go of the event, so it
  // may destroy the event at once.
  std::lock_guard<std::mutex> lock(mutex_);
  set_ = true;
  changed_.notify_all();
}

void TEvent::ResetEvent() {
  std::lock_guard<std::mutex> lock(mutex_);
  set_ = false;
}

bool TEvent::IsSet() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return set_;
}

bool TEvent::WaitFor(int timeout_ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (timeout_ms < 0) {
    changed_.wait(lock, [this] { return set_; });
    return true;
  }
  return changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [this] { return set_; });
}

}  // namespace runtime
