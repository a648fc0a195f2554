#include "runtime/timer_list.h"

#include <algorithm>

namespace runtime {

TTimerHandle TTimerList::NextHandle() {
  return handle_counter_.fetch_add(16) + 16;
}

void TTimerList::Add(TSystemTimerId timer_id, TTimerHandle handle, TTimerProc timer_func) {
  timers_.push_back(TTimerInfo{timer_id, handle, std::move(timer_func)});
}

bool TTimerList::Destroy(TTimerHandle handle, const std::function<bool(TSystemTimerId)>& kill) {
  bool result = false;
  for (std::size_t i = timers_.size(); i-- > 0;) {
    if (timers_[i].TimerHandle != handle)
      continue;
    const TSystemTimerId id = timers_[i].TimerID;
    timers_.erase(timers_.begin() + static_cast<std::ptrdiff_t>(i));
    result = kill ? kill(id) : true;
  }
  return result;
}

TTimerProc TTimerList::FindCallback(TSystemTimerId timer_id) const {
  for (std::size_t i = timers_.size(); i-- > 0;) {
    if (timers_[i].TimerID == timer_id)
      return timers_[i].TimerFunc;
  }
  return {};
}

void TTimerList::Fire(TSystemTimerId timer_id) const {
  // A copy: the callback may destroy its own timer.
  const TTimerProc callback = FindCallback(timer_id);
  if (callback)
    callback();
}

TTimerList::TSystemTimerId TTimerList::SystemTimerOf(TTimerHandle handle) const {
  for (std::size_t i = timers_.size(); i-- > 0;) {
    if (timers_[i].TimerHandle == handle)
      return timers_[i].TimerID;
  }
  return 0;
}

std::vector<TTimerHandle> TTimerList::Handles() const {
  std::vector<TTimerHandle> handles;
  handles.reserve(timers_.size());
  for (const TTimerInfo& t : timers_)
    handles.push_back(t.TimerHandle);
  return handles;
}

bool TTimerList::Contains(TTimerHandle handle) const {
  return std::any_of(timers_.begin(), timers_.end(),
                     [handle](const TTimerInfo& t) { return t.TimerHandle == handle; });
}

}  // namespace runtime
