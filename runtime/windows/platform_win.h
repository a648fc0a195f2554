#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "runtime/platform.h"
#include "runtime/windows/application_window.h"
#include "runtime/windows/util_window.h"
#include "runtime/windows/win32_api.h"

namespace runtime {

// The Windows platform's primitives (the rest is TPlatform's): the thread's message queue
// (PeekMessageW, WaitMessage, PostQuitMessage), timers through SetTimer, the wake-up as WM_NULL
// posted to a hidden utility window, the message boxes, and the application window.
//
// In console mode (the command line) it shows no box: their texts go to standard error. Its
// hidden windows are still made: they carry the wake-up and the timers.
//
// Threads: created, used and destroyed on the main thread. PostWakeUp is the one primitive
// other threads reach (through WakeMainThread, with ThreadLock held); it only reads the sync
// window's handle, which is fixed before the hook is installed and outlives its removal.
class TPlatformWin final : public TPlatform {
 public:
  // `api` is borrowed and must outlive the platform. Only one platform may exist at a time
  // (the system's timer callback finds it through a process-wide pointer); a second one
  // raises EInvalidOperation.
  explicit TPlatformWin(IWin32Api& api = SystemWin32Api(),
                        TPlatformMode mode = TPlatformMode::Window);
  ~TPlatformWin() override;

  std::string_view ClassName() const override { return "TPlatformWin"; }

  // The sync window's procedure: WM_NULL serves the wake-up.
  void ThreadSync(TMessage& message);
  // The system's timer callback; runs the callback of the live timer with `timer_id`.
  static void CALLBACK TimerCallBackProc(HWND wnd, UINT msg, UINT_PTR timer_id, DWORD time);

  HWND ApplicationHWND() const { return application_window_->Handle(); }
  HWND ThreadSyncHandle() const { return thread_sync_window_->Handle(); }

 protected:
  bool DispatchPending() override;
  void WaitForMessage() override;
  void PostWakeUp() override;
  void PostQuit() override;
  TTimerList::TSystemTimerId StartSystemTimer(std::int32_t interval_ms) override;
  bool StopSystemTimer(TTimerList::TSystemTimerId id) override;
  double SystemTick() override;
  void ShowNativeErrorBox(TNativeWindow owner, const std::string& text) override;
  void ShowNativePlainBox(const std::string& text) override;
  bool IsLiveWindow(TNativeWindow window) override;
  TNativeWindow ApplicationWindow() override;
  void ApplyTitle(const std::string& title) override;

 private:
  IWin32Api& api_;  // not owning
  TPlatformMode mode_;
  std::unique_ptr<TApplicationWindow> application_window_;
  std::unique_ptr<TUtilWindow> thread_sync_window_;
};

// The plain "Application Error" box through `api` (no owner, task-modal).
void ShowPlainBoxWith(IWin32Api& api, const std::string& text);

// Module start-up of COM on Windows: the main thread made a single-threaded apartment once per
// process (never undone; COM alone, without OLE's clipboard and drag and drop, which the
// program does not use and whose set-up costs start-up time), and
// InitProc chained to InitComObj. Called by CreatePlatform before the platform is made.
void InitComModule();
// The start-up hook: CoInitialize once; remembered so that DoneComObj undoes it.
void InitComObj();
// Module shutdown of COM: CoUninitialize when InitComObj's call succeeded.
void DoneComObj();

}  // namespace runtime
