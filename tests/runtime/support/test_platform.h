#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "runtime/application.h"
#include "runtime/platform.h"
#include "runtime/thread.h"
#include "runtime/timer_list.h"

namespace runtime_test {

// A deterministic platform for the runtime's tests: a scripted message queue (messages are
// callables), manual timers, recorded message boxes and counted quit requests. It makes the
// one Application like the real platforms and installs the wake-up hook.
//
// Threads: created, driven and destroyed on the main thread. PostMessage and the wake-up
// hook may be called from any thread; `mutex_` guards the queue and the wake counter.
class TTestPlatform : public runtime::TPlatform {
 public:
  struct TBox {
    enum class TKind { Error, ApplicationError } kind;
    runtime::TCustomForm* owner;  // not owning
    std::string text;
  };

  TTestPlatform();
  ~TTestPlatform() override;

  std::string_view ClassName() const override { return "TTestPlatform"; }

  // IApplicationService
  void Run() override;
  bool HandleMessage() override;
  // Returns at once when a message is pending; otherwise runs the wait hook when one is set;
  // otherwise blocks for a posted message when blocking is allowed, and fails the test (and
  // sets Terminated, to end the loop) when it is not.
  void WaitMessage() override;
  std::string GetDefaultTitle() override { return "test"; }
  std::string GetTitle() override { return title_; }
  void SetTitle(const std::string& title) override { title_ = title; }
  void Terminate() override;
  bool Terminating() override { return terminating_; }

  // ITimerService: manual timers, fired by FireTimer.
  runtime::TTimerHandle CreateTimer(std::int32_t interval_ms,
                                    runtime::TTimerProc timer_func) override;
  bool DestroyTimer(runtime::TTimerHandle timer) override;
  double GetTick() override { return tick_; }

  // IDialogService: recorded. While a box is "open" the box action runs; when boxes stay
  // open, a nested loop then handles posted messages (never the idle step) until CloseBox.
  void ShowErrorBox(runtime::TCustomForm* owner, const std::string& text) override;
  void ShowApplicationErrorBox(const std::string& text) override;

  // Script.
  void PostMessage(std::function<void()> message);  // any thread
  std::size_t PendingMessages() const;
  void SetWaitHook(std::function<void()> hook) { wait_hook_ = std::move(hook); }
  void AllowBlockingWait(bool allow) { allow_blocking_wait_ = allow; }
  // When nothing is pending, WaitMessage ticks every live timer once instead of blocking.
  void TickTimersWhenIdle(bool tick) { tick_timers_when_idle_ = tick; }
  void SetBoxAction(std::function<void(const TBox&)> action) { box_action_ = std::move(action); }
  void SetBoxesStayOpen(bool stay_open) { boxes_stay_open_ = stay_open; }
  void CloseBox() { box_open_ = false; }
  bool BoxOpen() const { return box_open_; }
  void SetTimersRefused(bool refused) { timers_refused_ = refused; }
  // Runs the callback of a live timer; false when the handle is not live.
  bool FireTimer(runtime::TTimerHandle handle);
  bool TimerExists(runtime::TTimerHandle handle) const { return timers_.Contains(handle); }
  std::size_t TimerCount() const { return timers_.Count(); }
  std::int32_t TimerInterval(runtime::TTimerHandle handle) const;

  const std::vector<TBox>& Boxes() const { return boxes_; }
  int QuitRequests() const { return quit_requests_; }
  int WaitCalls() const { return wait_calls_; }
  // Wake-up hook calls from other threads; WaitForWakes blocks until at least `count`.
  int WakeCount() const;
  void WaitForWakes(int count);

  // The wake-up hook (any thread): posts a message that runs CheckSynchronize.
  void WakeMainThread(runtime::TObject* sender);

 private:
  struct TTimer {
    runtime::TTimerHandle handle;
    std::int32_t interval;
    runtime::TTimerList::TSystemTimerId system_id;
  };
  bool TakeMessage(std::function<void()>& message, bool& quit);

  mutable std::mutex mutex_;
  std::condition_variable posted_;
  std::deque<std::function<void()>> messages_;  // guarded by mutex_; empty function = quit
  int wake_count_ = 0;                          // guarded by mutex_

  std::unique_ptr<runtime::TApplication> application_;
  runtime::TTimerList timers_;
  std::vector<TTimer> timer_intervals_;
  runtime::TTimerList::TSystemTimerId next_system_id_ = 1;
  std::function<void()> wait_hook_;
  bool allow_blocking_wait_ = false;
  bool tick_timers_when_idle_ = false;
  std::function<void(const TBox&)> box_action_;
  bool boxes_stay_open_ = false;
  bool box_open_ = false;
  bool timers_refused_ = false;
  bool terminating_ = false;
  int quit_requests_ = 0;
  int wait_calls_ = 0;
  double tick_ = 0;
  std::vector<TBox> boxes_;
  std::string title_;
};

}  // namespace runtime_test
