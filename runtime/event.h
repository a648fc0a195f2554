#pragma once

#include <condition_variable>
#include <mutex>

namespace runtime {

// A manual-reset event: once set it stays set (every waiter passes) until reset.
// Any thread may set, reset and wait; the event's own mutex guards its state.
class TEvent {
 public:
  explicit TEvent(bool initially_set = false) : set_(initially_set) {}
  TEvent(const TEvent&) = delete;
  TEvent& operator=(const TEvent&) = delete;

  void SetEvent();
  void ResetEvent();
  bool IsSet() const;
  // Waits until the event is set; timeout_ms < 0 waits without limit. True when set.
  bool WaitFor(int timeout_ms = -1);

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool set_;  // guarded by mutex_
};

}  // namespace runtime
