#pragma once

#include <memory>
#include <string>

#include "runtime/platform.h"
#include "runtime/timer_list.h"

class QApplication;
class QEvent;

namespace runtime {

class TApplication;

// The Qt platform: the application, timer and dialog services over Qt's event dispatcher,
// which this object drives itself (no exec()). Creating it creates QApplication (unless one
// exists), a hidden object that receives the wake-ups of the main-thread call queue, the
// wake-up hook and the application object; destroying it undoes all of that in reverse order.
//
// Threads: created, used and destroyed on the main thread. WakeMainThread is the one entry
// called from other threads (with ThreadLock held, by the call queue); it only reads
// sync_object_, which is fixed before the hook is installed and outlives its removal.
class TPlatformQt final : public TPlatform {
 public:
  TPlatformQt();
  TPlatformQt(const TPlatformQt&) = delete;
  TPlatformQt& operator=(const TPlatformQt&) = delete;
  ~TPlatformQt() override;

  std::string_view ClassName() const override { return "TPlatformQt"; }

  // IApplicationService
  void Run() override;
  // One pass: delivers every pending event (Qt hands them out together); false when none
  // was pending.
  bool HandleMessage() override;
  // Blocks until an event newer than the last pass arrives, and delivers it.
  void WaitMessage() override;
  std::string GetDefaultTitle() override;
  std::string GetTitle() override;
  void SetTitle(const std::string& title) override;
  // Sets terminating, destroys every timer and posts the quit request behind the events
  // already posted; the pass that takes it sets Application->SetTerminated(true).
  void Terminate() override;
  bool Terminating() override { return terminating_; }

  // ITimerService: repeating timers with handles 144, 160, ...
  TTimerHandle CreateTimer(std::int32_t interval_ms, TTimerProc timer_func) override;
  bool DestroyTimer(TTimerHandle timer) override;
  double GetTick() override;

  // IDialogService
  void ShowErrorBox(TCustomForm* owner, const std::string& text) override;
  void ShowApplicationErrorBox(const std::string& text) override;

  // The wake-up hook of the main-thread call queue: from another thread posts a wake-up to
  // the hidden object (whose delivery runs CheckSynchronize(0)); on the main thread nothing.
  void WakeMainThread(TObject* sender);

  // True once the quit request has been delivered.
  bool QuitTaken() const { return quit_taken_; }
  std::size_t TimerCount() const { return timers_.Count(); }
  bool HasTimer(TTimerHandle handle) const { return timers_.Contains(handle); }

 private:
  class TSyncObject;
  friend class TSyncObject;

  // Delivery of the hidden object's events: wake-up, quit request, timer ticks.
  void ThreadSync(QEvent* event);

  std::unique_ptr<QApplication> owned_qt_application_;  // null when one existed before
  TTimerList timers_;
  std::unique_ptr<TSyncObject> sync_object_;
  std::unique_ptr<TApplication> application_;
  std::string title_;
  bool title_set_ = false;
  bool terminating_ = false;
  bool quit_posted_ = false;
  bool quit_taken_ = false;
};

}  // namespace runtime
