#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "runtime/application.h"
#include "runtime/platform.h"
#include "runtime/thread.h"
#include "runtime/timer_list.h"
#include "runtime/windows/application_window.h"
#include "runtime/windows/util_window.h"
#include "runtime/windows/win32_api.h"

namespace runtime {

// The Windows platform: the main loop over the thread's message queue, timers through
// SetTimer, the wake-up of the main thread through a hidden utility window, and the message
// boxes. Creating it makes the one application object (the global Application); destroying
// it destroys that object.
//
// Threads: created, used and destroyed on the main thread. The one exception is
// WakeMainThread, which any thread calls (with ThreadLock held); it only reads the sync
// window's handle, which is fixed before the hook is installed and outlives the hook.
class TPlatformWin final : public TPlatform {
 public:
  // `api` is borrowed and must outlive the platform. Only one platform may exist at a time
  // (the system's timer callback finds it through a process-wide pointer); a second one
  // raises EInvalidOperation.
  explicit TPlatformWin(IWin32Api& api = SystemWin32Api());
  TPlatformWin(const TPlatformWin&) = delete;
  TPlatformWin& operator=(const TPlatformWin&) = delete;
  ~TPlatformWin() override;

  std::string_view ClassName() const override { return "TPlatformWin"; }

  // IApplicationService
  void Run() override;
  bool HandleMessage() override;
  void WaitMessage() override;
  std::string GetDefaultTitle() override;
  std::string GetTitle() override;
  void SetTitle(const std::string& title) override;
  void Terminate() override;
  bool Terminating() override { return terminating_; }

  // ITimerService
  TTimerHandle CreateTimer(std::int32_t interval_ms, TTimerProc timer_func) override;
  bool DestroyTimer(TTimerHandle timer) override;
  double GetTick() override;

  // IDialogService
  void ShowErrorBox(TCustomForm* owner, const std::string& text) override;
  void ShowApplicationErrorBox(const std::string& text) override;

  // The wake-up hook: from another thread, posts WM_NULL to the sync window.
  void WakeMainThread(TObject* sender);
  // The sync window's procedure: WM_NULL runs the pending main-thread calls.
  void ThreadSync(TMessage& message);
  // The system's timer callback; runs the callback of the live timer with `timer_id`.
  static void CALLBACK TimerCallBackProc(HWND wnd, UINT msg, UINT_PTR timer_id, DWORD time);

  // Brings the application window's title up to date: the main form's caption, else the
  // default title.
  void UpdateAppTitle();

  HWND ApplicationHWND() const { return application_window_->Handle(); }
  HWND ThreadSyncHandle() const { return thread_sync_window_->Handle(); }
  const TTimerList& TimerData() const { return timer_data_; }

 private:
  IWin32Api& api_;  // not owning
  std::unique_ptr<TApplicationWindow> application_window_;
  TTimerList timer_data_;
  std::unique_ptr<TUtilWindow> thread_sync_window_;
  TNotifyMethod wake_hook_;
  bool terminating_ = false;
  std::unique_ptr<TApplication> application_;
};

// Module start-up of COM on Windows: OleInitialize once per process (never undone), and
// InitProc chained to InitComObj. Called by CreatePlatform before the platform is made.
void InitComModule();
// The start-up hook: CoInitialize once; remembered so that DoneComObj undoes it.
void InitComObj();
// Module shutdown of COM: CoUninitialize when InitComObj's call succeeded.
void DoneComObj();

}  // namespace runtime
