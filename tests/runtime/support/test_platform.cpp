#include "runtime/support/test_platform.h"

#include <gtest/gtest.h>

namespace runtime_test {

TTestPlatform::TTestPlatform() {
  app_window_ = MakeWindow();
  Startup();
}

TTestPlatform::~TTestPlatform() {
  Shutdown();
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

bool TTestPlatform::DispatchPending() {
  std::function<void()> message;
  bool quit = false;
  if (!TakeMessage(message, quit))
    return false;
  if (quit) {
    QuitArrived();
  } else {
    message();  // what it raises leaves the pass, as from a window procedure of our own
  }
  return true;
}

void TTestPlatform::WaitForPosted() {
  std::unique_lock<std::mutex> lock(mutex_);
  posted_.wait(lock, [this] { return !messages_.empty(); });
}

void TTestPlatform::WaitForMessage() {
  ++wait_calls_;
  if (PendingMessages() > 0)
    return;
  if (wait_hook_) {
    wait_hook_();
    return;
  }
  if (tick_timers_when_idle_ && TimerCount() > 0) {
    for (runtime::TTimerHandle handle : TimerData().Handles())
      FireTimer(handle);
    return;
  }
  if (allow_blocking_wait_) {
    WaitForPosted();
    return;
  }
  ADD_FAILURE() << "WaitMessage would block for ever";
  if (runtime::Application != nullptr)
    runtime::Application->SetTerminated(true);
}

void TTestPlatform::PostWakeUp() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (runtime::CurrentThreadId() == runtime::MainThreadID()) {
      ++report_requests_;
    } else {
      ++wake_count_;
    }
    messages_.push_back([this] { ServeWakeUp(); });
  }
  posted_.notify_all();
}

void TTestPlatform::PostQuit() {
  ++quit_requests_;
  PostMessage({});
}

runtime::TTimerList::TSystemTimerId TTestPlatform::StartSystemTimer(std::int32_t interval_ms) {
  if (timers_refused_)
    return 0;
  const runtime::TTimerList::TSystemTimerId id = next_system_id_++;
  timer_intervals_[id] = interval_ms;
  return id;
}

bool TTestPlatform::StopSystemTimer(runtime::TTimerList::TSystemTimerId id) {
  return timer_intervals_.erase(id) == 1;
}

std::int32_t TTestPlatform::TimerInterval(runtime::TTimerHandle handle) const {
  const auto it = timer_intervals_.find(TimerData().SystemTimerOf(handle));
  return it == timer_intervals_.end() ? 0 : it->second;
}

bool TTestPlatform::FireTimer(runtime::TTimerHandle handle) {
  const runtime::TTimerList::TSystemTimerId id = TimerData().SystemTimerOf(handle);
  if (id == 0)
    return false;
  TPlatform::FireTimer(id);  // may destroy the timer
  return true;
}

runtime::TNativeWindow TTestPlatform::MakeWindow() {
  windows_.emplace_back();
  // A made-up handle: only compared, never dereferenced.
  return reinterpret_cast<runtime::TNativeWindow>(&windows_.back());
}

void TTestPlatform::DestroyWindow(runtime::TNativeWindow window) {
  destroyed_windows_.insert(window);
}

bool TTestPlatform::IsLiveWindow(runtime::TNativeWindow window) {
  return destroyed_windows_.count(window) == 0;
}

void TTestPlatform::ShowNativeErrorBox(runtime::TNativeWindow owner, const std::string& text) {
  runtime::TCustomForm* owner_form = nullptr;
  runtime::TScreen& screen = runtime::Screen();
  for (int i = 0; i < screen.FormCount(); ++i) {
    if (owner != nullptr && screen.Form(i)->WindowHandle() == owner)
      owner_form = screen.Form(i);
  }
  boxes_.push_back(TBox{TBox::TKind::Error, owner_form, owner, text});
  const TBox box = boxes_.back();
  const bool outer_open = box_open_;  // a box opened from inside another one's loop
  box_open_ = true;
  if (box_action_)
    box_action_(box);
  // The box's own loop: posted messages only, never the idle step.
  while (boxes_stay_open_ && box_open_) {
    if (DispatchPending())
      continue;
    if (allow_blocking_wait_) {
      WaitForPosted();
    } else {
      ADD_FAILURE() << "the error box would never close";
      break;
    }
  }
  box_open_ = outer_open;
}

void TTestPlatform::ShowNativePlainBox(const std::string& text) {
  boxes_.push_back(TBox{TBox::TKind::ApplicationError, nullptr, nullptr, text});
  const bool outer_open = box_open_;
  box_open_ = true;
  if (box_action_)
    box_action_(boxes_.back());
  box_open_ = outer_open;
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

int TTestPlatform::ReportRequests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return report_requests_;
}

void TTestPlatform::WaitForWakes(int count) {
  std::unique_lock<std::mutex> lock(mutex_);
  posted_.wait(lock, [this, count] { return wake_count_ >= count; });
}

}  // namespace runtime_test
