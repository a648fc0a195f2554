#pragma once

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "runtime/application.h"
#include "runtime/platform.h"
#include "runtime/thread.h"
#include "runtime/timer_list.h"

namespace runtime_test {

// A deterministic platform for the runtime's tests: the primitives of runtime::TPlatform over
// a scripted message queue (messages are callables), manual timers, recorded message boxes,
// counted quit requests and made-up native windows (never dereferenced). Everything else is
// the real platform core.
//
// Threads: created, driven and destroyed on the main thread. PostMessage and the wake-up
// may be called from any thread; `mutex_` guards the queue and the wake counters.
class TTestPlatform : public runtime::TPlatform {
 public:
  struct TBox {
    enum class TKind { Error, ApplicationError } kind;
    runtime::TCustomForm* owner;  // not owning; the form whose window owns the box, or null
    runtime::TNativeWindow native_owner;
    std::string text;
  };

  TTestPlatform();
  ~TTestPlatform() override;

  std::string_view ClassName() const override { return "TTestPlatform"; }

  // Script.
  void PostMessage(std::function<void()> message);  // any thread
  std::size_t PendingMessages() const;
  // When nothing is pending, WaitMessage runs the wait hook if one is set; otherwise it ticks
  // every live timer once when TickTimersWhenIdle; otherwise it blocks for a posted message
  // when blocking is allowed, and fails the test (and sets Terminated, to end the loop) when
  // it is not.
  void SetWaitHook(std::function<void()> hook) { wait_hook_ = std::move(hook); }
  void AllowBlockingWait(bool allow) { allow_blocking_wait_ = allow; }
  void TickTimersWhenIdle(bool tick) { tick_timers_when_idle_ = tick; }
  // Boxes: while a box is "open" the box action runs; when boxes stay open, a nested loop then
  // handles posted messages (never the idle step) until CloseBox.
  void SetBoxAction(std::function<void(const TBox&)> action) { box_action_ = std::move(action); }
  void SetBoxesStayOpen(bool stay_open) { boxes_stay_open_ = stay_open; }
  void CloseBox() { box_open_ = false; }
  bool BoxOpen() const { return box_open_; }
  void SetTimersRefused(bool refused) { timers_refused_ = refused; }
  // Runs the callback of a live timer as a tick would; false when the handle is not live.
  bool FireTimer(runtime::TTimerHandle handle);
  bool TimerExists(runtime::TTimerHandle handle) const { return TimerData().Contains(handle); }
  std::size_t TimerCount() const { return TimerData().Count(); }
  std::int32_t TimerInterval(runtime::TTimerHandle handle) const;
  // Made-up native windows: distinct, live until destroyed.
  runtime::TNativeWindow MakeWindow();
  void DestroyWindow(runtime::TNativeWindow window);
  runtime::TNativeWindow AppWindow() const { return app_window_; }

  const std::vector<TBox>& Boxes() const { return boxes_; }
  int QuitRequests() const { return quit_requests_; }
  int WaitCalls() const { return wait_calls_; }
  // Wake-ups posted from other threads; WaitForWakes blocks until at least `count`.
  int WakeCount() const;
  void WaitForWakes(int count);
  // Wake-ups posted on the main thread (the callback guards' report requests).
  int ReportRequests() const;

 protected:
  bool DispatchPending() override;
  void WaitForMessage() override;
  void PostWakeUp() override;
  void PostQuit() override;
  runtime::TTimerList::TSystemTimerId StartSystemTimer(std::int32_t interval_ms) override;
  bool StopSystemTimer(runtime::TTimerList::TSystemTimerId id) override;
  double SystemTick() override { return 0; }
  void ShowNativeErrorBox(runtime::TNativeWindow owner, const std::string& text) override;
  void ShowNativePlainBox(const std::string& text) override;
  bool IsLiveWindow(runtime::TNativeWindow window) override;
  runtime::TNativeWindow ApplicationWindow() override { return app_window_; }

 private:
  bool TakeMessage(std::function<void()>& message, bool& quit);
  void WaitForPosted();

  mutable std::mutex mutex_;
  std::condition_variable posted_;
  std::deque<std::function<void()>> messages_;  // guarded by mutex_; empty function = quit
  int wake_count_ = 0;                          // guarded by mutex_
  int report_requests_ = 0;                     // guarded by mutex_

  std::map<runtime::TTimerList::TSystemTimerId, std::int32_t> timer_intervals_;
  runtime::TTimerList::TSystemTimerId next_system_id_ = 1;
  std::deque<char> windows_;  // the made-up windows are addresses of these
  std::set<runtime::TNativeWindow> destroyed_windows_;
  runtime::TNativeWindow app_window_ = nullptr;
  std::function<void()> wait_hook_;
  bool allow_blocking_wait_ = false;
  bool tick_timers_when_idle_ = false;
  std::function<void(const TBox&)> box_action_;
  bool boxes_stay_open_ = false;
  bool box_open_ = false;
  bool timers_refused_ = false;
  int quit_requests_ = 0;
  int wait_calls_ = 0;
  std::vector<TBox> boxes_;
};

}  // namespace runtime_test
