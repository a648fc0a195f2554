#include "runtime/support/test_platform.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace runtime_test {

using runtime::TThread;

TTestPlatform::TTestPlatform() {
  runtime::SetWakeMainThread(runtime::TNotifyMethod::Bind<&TTestPlatform::WakeMainThread>(this));
  application_ = std::make_unique<runtime::TApplication>(this, this, this);
}

TTestPlatform::~TTestPlatform() {
  application_.reset();
  runtime::ClearWakeMainThread(runtime::TNotifyMethod::Bind<&TTestPlatform::WakeMainThread>(this));
}

void TTestPlatform::Run() {
  runtime::Application->RealCreateForms();
  runtime::Application->RunLoop(this);
}

bool TTestPlatform::TakeMessage(std::function<void()>& message, bool& quit) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (messages_.empty())
    return false;
  message = std::move(messages_.front());
  messages_.pop_front();
  quit = !message;
  return true;
}

bool TTestPlatform::HandleMessage() {
  std::function<void()> message;
  bool quit = false;
  if (!TakeMessage(message, quit))
    return false;
  if (quit) {
    if (runtime::Application != nullptr)
      runtime::Application->SetTerminated(true);
  } else {
    message();
  }
  return true;
}

void TTestPlatform::WaitMessage() {
  ++wait_calls_;
  if (PendingMessages() > 0)
    return;
  if (wait_hook_) {
    wait_hook_();
    return;
  }
  if (tick_timers_when_idle_ && timers_.Count() > 0) {
    for (runtime::TTimerHandle handle : timers_.Handles())
      FireTimer(handle);
    return;
  }
  if (allow_blocking_wait_) {
    std::unique_lock<std::mutex> lock(mutex_);
    posted_.wait(lock, [this] { return !messages_.empty(); });
    return;
  }
  ADD_FAILURE() << "WaitMessage would block for ever";
  if (runtime::Application != nullptr)
    runtime::Application->SetTerminated(true);
}

void TTestPlatform::Terminate() {
  terminating_ = true;
  ++quit_requests_;
  std::vector<runtime::TTimerHandle> handles = timers_.Handles();
  for (auto it = handles.rbegin(); it != handles.rend(); ++it) {
    try {
      DestroyTimer(*it);
    } catch (...) {
    }
  }
  PostMessage({});
}

runtime::TTimerHandle TTestPlatform::CreateTimer(std::int32_t interval_ms,
                                                 runtime::TTimerProc timer_func) {
  if (terminating_ || interval_ms <= 0 || !timer_func || timers_refused_)
    return 0;
  const runtime::TTimerHandle handle = timers_.NextHandle();
  const runtime::TTimerList::TSystemTimerId id = next_system_id_++;
  timers_.Add(id, handle, std::move(timer_func));
  timer_intervals_.push_back(TTimer{handle, interval_ms, id});
  return handle;
}

bool TTestPlatform::DestroyTimer(runtime::TTimerHandle timer) {
  timer_intervals_.erase(std::remove_if(timer_intervals_.begin(), timer_intervals_.end(),
                                        [timer](const TTimer& t) { return t.handle == timer; }),
                         timer_intervals_.end());
  return timers_.Destroy(timer, [](runtime::TTimerList::TSystemTimerId) { return true; });
}

std::int32_t TTestPlatform::TimerInterval(runtime::TTimerHandle handle) const {
  for (const TTimer& t : timer_intervals_) {
    if (t.handle == handle)
      return t.interval;
  }
  return 0;
}

bool TTestPlatform::FireTimer(runtime::TTimerHandle handle) {
  for (const TTimer& t : timer_intervals_) {
    if (t.handle == handle) {
      const runtime::TTimerList::TSystemTimerId id = t.system_id;
      timers_.Fire(id);  // may destroy the timer (and change timer_intervals_)
      return true;
    }
  }
  return false;
}

void TTestPlatform::ShowErrorBox(runtime::TCustomForm* owner, const std::string& text) {
  boxes_.push_back(TBox{TBox::TKind::Error, owner, text});
  const TBox box = boxes_.back();
  box_open_ = true;
  if (box_action_)
    box_action_(box);
  // The box's own loop: posted messages only, never the idle step.
  while (boxes_stay_open_ && box_open_) {
    if (HandleMessage())
      continue;
    if (allow_blocking_wait_) {
      std::unique_lock<std::mutex> lock(mutex_);
      posted_.wait(lock, [this] { return !messages_.empty(); });
    } else {
      ADD_FAILURE() << "the error box would never close";
      break;
    }
  }
  box_open_ = false;
}

void TTestPlatform::ShowApplicationErrorBox(const std::string& text) {
  boxes_.push_back(TBox{TBox::TKind::ApplicationError, nullptr, text});
  box_open_ = true;
  if (box_action_)
    box_action_(boxes_.back());
  box_open_ = false;
}

void TTestPlatform::PostMessage(std::function<void()> message) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    messages_.push_back(std::move(message));
  }
  posted_.notify_all();
}

std::size_t TTestPlatform::PendingMessages() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return messages_.size();
}

int TTestPlatform::WakeCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return wake_count_;
}

void TTestPlatform::WaitForWakes(int count) {
  std::unique_lock<std::mutex> lock(mutex_);
  posted_.wait(lock, [this, count] { return wake_count_ >= count; });
}

void TTestPlatform::WakeMainThread(runtime::TObject*) {
  if (runtime::CurrentThreadId() == runtime::MainThreadID())
    return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ++wake_count_;
    messages_.push_back([] { runtime::CheckSynchronize(0); });
  }
  posted_.notify_all();
}

}  // namespace runtime_test
