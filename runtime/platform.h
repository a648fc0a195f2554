#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "runtime/application_service.h"
#include "runtime/custom_form.h"
#include "runtime/native_window.h"
#include "runtime/object.h"
#include "runtime/timer_list.h"

namespace runtime {

class TApplication;

// The platform layer of the target: the application, timer and dialog services in one, and
// the one application object (the global Application). What every platform does the same way
// is written here once:
// - Run: the registered forms are built outside the loop's error catching, the application
//   title is brought up to date, then the loop runs until Terminated;
// - the pass and the wait, after which errors kept by the callback guards are reported
//   (runtime/callback_guard.h), and after the quit request nothing more is awaited;
// - Terminate (timers destroyed, one quit request posted per call) and the timer bookkeeping
//   (handles 144, 160, ...; refusals);
// - the title (kept here, shown where the system shows one);
// - the boxes: a form whose window is gone cannot own the error box, the application window
//   does (nothing where there is none);
// - installing and clearing the hooks: the main-thread wake-up, the callback error reporter;
// - the wake-up's delivery: pending main-thread calls, then kept callback errors.
// A platform (runtime/windows, runtime/qt, the tests' scripted one) supplies only the
// primitives below.
//
// Threads: created, used and destroyed on the main thread. WakeMainThread is the one entry
// that other threads call (through the call queue's hook, with ThreadLock held); it only calls
// PostWakeUp.
//
// Lifetime: a platform's constructor makes its native parts and calls Startup last, which
// creates Application (with this object as its services) and installs the hooks; its
// destructor calls Shutdown first, while the primitives still work, which destroys
// Application, clears the hooks and kills the timers left.
class TPlatform : public TObject,
                  public IApplicationService,
                  public ITimerService,
                  public IDialogService {
 public:
  TPlatform(const TPlatform&) = delete;
  TPlatform& operator=(const TPlatform&) = delete;
  ~TPlatform() override;

  std::string_view ClassName() const override = 0;

  // IApplicationService
  void Run() final;
  // One pass of the queue (what the platform hands out at once), then the kept callback
  // errors are reported; false when nothing was pending. Never waits.
  bool HandleMessage() final;
  // Sleeps until a message newer than the last look at the queue arrives; returns at once
  // once the quit request has been taken.
  void WaitMessage() final;
  // The program file's name without its extension.
  std::string GetDefaultTitle() final;
  std::string GetTitle() final;
  void SetTitle(const std::string& title) final;
  // Sets Terminating, destroys every timer (the last made first; one that fails does not
  // keep the others) and posts a quit request; the application's Terminate asks only once.
  void Terminate() final;
  bool Terminating() final { return terminating_; }

  // ITimerService. CreateTimer gives 0 while terminating, for an interval <= 0, an empty
  // callback, or when the system refuses; a refusal uses up no handle.
  TTimerHandle CreateTimer(std::int32_t interval_ms, TTimerProc timer_func) final;
  bool DestroyTimer(TTimerHandle timer) final;
  double GetTick() final;

  // IDialogService
  void ShowErrorBox(TCustomForm* owner, const std::string& text) final;
  void ShowApplicationErrorBox(const std::string& text) final;

  // Brings the application title up to date: the main form's caption, else the default.
  void UpdateAppTitle();
  // The call queue's wake-up hook: from other threads posts the wake-up; on the main thread
  // nothing (the loop runs pending calls at its next idle step).
  void WakeMainThread(TObject* sender);
  const TTimerList& TimerData() const { return timer_data_; }
  // True once the quit request has come out of the queue.
  bool QuitTaken() const { return quit_taken_; }
  // Test seam: runs each time the loop is about to sleep in the platform's wait, after its
  // last look at the queue found nothing; anything posted from then on ends that sleep.
  void SetWaitObserver(std::function<void()> observer) { wait_observer_ = std::move(observer); }

 protected:
  TPlatform();
  // See "Lifetime" above.
  void Startup();
  void Shutdown();

  // Entries for the primitives; main thread.
  // The wake-up arrived, in whatever loop runs (a box's too): runs the pending main-thread
  // calls, then reports the kept callback errors.
  void ServeWakeUp();
  // The system timer `id` ticked: runs its callback under the callback error policy (no
  // Sender).
  void FireTimer(TTimerList::TSystemTimerId id);
  // The quit request came out of the queue: the loop ends after this pass.
  void QuitArrived();

  // ---- Primitives ----
  // Takes what the queue hands out in one pass and dispatches it; false when nothing was
  // pending. Never waits. The quit request is not dispatched: it calls QuitArrived.
  virtual bool DispatchPending() = 0;
  // Blocks until a message newer than the last look at the queue arrives (it may dispatch it).
  virtual void WaitForMessage() = 0;
  // Posts the wake-up behind what is queued; its delivery, by whatever loop runs, calls
  // ServeWakeUp. Any thread.
  virtual void PostWakeUp() = 0;
  // Posts the quit request behind what is queued.
  virtual void PostQuit() = 0;
  // A repeating system timer whose ticks call FireTimer with its id; 0 when refused.
  virtual TTimerList::TSystemTimerId StartSystemTimer(std::int32_t interval_ms) = 0;
  virtual bool StopSystemTimer(TTimerList::TSystemTimerId id) = 0;
  // The system's millisecond clock, in seconds.
  virtual double SystemTick() = 0;
  // The error box: caption "Error", `text`, one OK button (the default), the error icon,
  // modal to `owner` (none when null). Runs a loop of its own until closed, which dispatches
  // the wake-up (main-thread calls keep running) and never runs the application's idle step.
  virtual void ShowNativeErrorBox(TNativeWindow owner, const std::string& text) = 0;
  // The plain box without owner, caption "Application Error".
  virtual void ShowNativePlainBox(const std::string& text) = 0;
  // Whether `window` (not null) still exists.
  virtual bool IsLiveWindow(TNativeWindow window) = 0;
  // The window that stands for the application; null where there is none.
  virtual TNativeWindow ApplicationWindow() = 0;
  // Shows the application title where the system shows one.
  virtual void ApplyTitle(const std::string& /*title*/) {}

 private:
  TTimerList timer_data_;
  std::unique_ptr<TApplication> application_;
  std::string title_;
  bool title_set_ = false;
  bool terminating_ = false;
  bool quit_taken_ = false;
  bool started_ = false;
  bool primitives_gone_ = false;  // set by ~TPlatform when Shutdown was not called
  std::function<void()> wait_observer_;
};

// What a platform may touch. Window: the window system (the program's window, its boxes).
// Console: no window system at all (runs without a display): the event loop, timers and the
// main-thread call queue only; what would go into a box is written to standard error.
enum class TPlatformMode : std::uint8_t { Window, Console };

// Module start-up of the platform layer for this target; implemented in runtime/windows or
// runtime/qt.
std::unique_ptr<TPlatform> CreatePlatform();
// The same platform in console mode (see TPlatformMode), for the command line.
std::unique_ptr<TPlatform> CreateConsolePlatform();

// A plain, empty top-level window of the target: closing it as the main form ends the
// application. Serves the runtime's own tests and the program until the camera window exists.
std::unique_ptr<TCustomForm> CreatePlainForm(const std::string& caption);

// The plain "Application Error" box shown without any platform object (for a failure while
// the platform is made). Where the system cannot show a box without one (Qt before its
// application object exists), the text goes to standard error instead.
void ShowPlainApplicationErrorBox(const std::string& text);

}  // namespace runtime
