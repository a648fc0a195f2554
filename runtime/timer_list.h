#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

#include "runtime/application_service.h"

namespace runtime {

// Bookkeeping of a platform's live timers: the handles handed to callers (128 + 16 per
// timer: 144, 160, ...), the system's timer id behind each, and its callback. Main thread
// only (the handle counter is advanced atomically all the same).
class TTimerList {
 public:
  using TSystemTimerId = std::uintptr_t;
  struct TTimerInfo {
    TSystemTimerId TimerID;
    TTimerHandle TimerHandle;
    TTimerProc TimerFunc;
  };

  // The next caller handle: one atomic add of 16 to the counter (starts at 128).
  TTimerHandle NextHandle();
  void Add(TSystemTimerId timer_id, TTimerHandle handle, TTimerProc timer_func);
  // Walks last to first; for each entry with `handle`, calls kill(its TimerID) and deletes
  // it. Result: what the last kill returned; false when there was no such entry.
  bool Destroy(TTimerHandle handle, const std::function<bool(TSystemTimerId)>& kill);
  // The callback of the last entry with this system id (a copy, so the timer may be
  // destroyed while it runs); empty when there is none.
  TTimerProc FindCallback(TSystemTimerId timer_id) const;
  // A tick: runs the callback of `timer_id` (nothing for an unknown id). What it raises
  // continues to the caller (the platform runs ticks under the callback error policy).
  void Fire(TSystemTimerId timer_id) const;
  // The system id behind the last entry of `handle`; 0 when there is none.
  TSystemTimerId SystemTimerOf(TTimerHandle handle) const;
  // Every live handle, in creation order.
  std::vector<TTimerHandle> Handles() const;
  bool Contains(TTimerHandle handle) const;
  std::size_t Count() const { return timers_.size(); }

 private:
  std::atomic<TTimerHandle> handle_counter_{128};
  std::vector<TTimerInfo> timers_;
};

}  // namespace runtime
