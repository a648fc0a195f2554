#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "runtime/application_service.h"
#include "runtime/component.h"
#include "runtime/custom_form.h"
#include "runtime/exception.h"
#include "runtime/message_manager.h"
#include "runtime/method.h"

namespace runtime {

// The application object and its main-loop logic (idle step, action updates, termination,
// error reporting); the platform's services supply the message queue, timers and boxes.
// Created, used and destroyed on the main thread, like the services it borrows.

enum class TApplicationState : std::uint8_t {
  None = 0,
  Running = 1,
  Terminating = 2,
  Terminated = 3
};

using TIdleEvent = std::function<void(TObject* sender, bool& done)>;
using TExceptionEvent = std::function<void(TObject* sender, const Exception& e)>;
using TApplicationStateQuery = std::function<TApplicationState()>;
using TFormFactory = std::function<std::unique_ptr<TCustomForm>()>;

class TApplication : public TComponent {
 public:
  // Any service may be null ("absent"): operations needing it then do nothing. The services
  // are borrowed and must outlive the application. Sets the global Application and the
  // exception hooks (each only if still empty).
  TApplication(IApplicationService* app_service, ITimerService* timer_service,
               IDialogService* dialog_service);
  // Destroys the action timer and the owned forms; clears Application and the hooks that
  // still point to this object.
  ~TApplication() override;

  std::string_view ClassName() const override { return "TApplication"; }

  // Calls InitProc when set.
  void Initialize();
  // Registers a form to be built by RealCreateForms; `reference` receives the instance then.
  template <class F>
  void CreateForm(F*& reference) {
    CreateForm([] { return std::unique_ptr<TCustomForm>(std::make_unique<F>()); }, reference);
  }
  template <class F>
  void CreateForm(const TFormFactory& factory, F*& reference) {
    F** target = &reference;
    RegisterForm(factory, [target](TCustomForm* form) { *target = static_cast<F*>(form); });
  }
  // Builds every registered form (owned by the application), the first built becoming
  // MainForm, and shows MainForm. Exceptions leave (they are not the loop's).
  void RealCreateForms();

  // Adds DoneApplication to the exit procedures and runs the service's loop.
  void Run();
  // The loop the platforms' Run uses after RealCreateForms: HandleMessage until Terminated;
  // any exception of a pass is reported through HandleException(sender).
  void RunLoop(TObject* sender);
  // One pass: one message, or the idle step when there was none. True when a message ran.
  bool HandleMessage();
  // Handles messages while there are some; no idle step, no sleeping.
  void ProcessMessages();
  // The idle step; sleeps in the service's WaitMessage only when nothing ran.
  void Idle();
  // OnIdle, action updates, the idle message, the action timer; exceptions reported.
  void DoIdle(bool& done);
  // Asks the loop to end; returns the service's Terminating (false without a service).
  bool Terminate();
  bool Terminated() const { return terminate_; }
  // Set by the platform when it takes the quit request.
  void SetTerminated(bool terminated) { terminate_ = terminated; }
  bool Running() const { return running_; }

  // Reports the exception being handled (std::current_exception()) through OnException or
  // the error box; EAbort shows nothing.
  void HandleException(TObject* sender);
  // The error box for `e`: innermost non-empty message, period rule.
  void ShowException(const Exception& e);

  const TIdleEvent& OnIdle() const { return on_idle_; }
  void SetOnIdle(TIdleEvent handler) { on_idle_ = std::move(handler); }
  const TExceptionEvent& OnException() const { return on_exception_; }
  void SetOnException(TExceptionEvent handler) { on_exception_ = std::move(handler); }
  // The optional state query that overrides ApplicationState().
  const TApplicationStateQuery& OnStateQuery() const { return on_state_query_; }
  void SetOnStateQuery(TApplicationStateQuery handler) { on_state_query_ = std::move(handler); }

  TCustomForm* MainForm() const { return main_form_; }  // not owning

  std::int32_t ActionUpdateDelay() const { return action_update_delay_; }
  // A different value is stored and the action timer set up again at once.
  void SetActionUpdateDelay(std::int32_t delay_ms);

  // Action-update steps (public for the platforms and tests).
  void SetupActionTimer();
  void UpdateActionTimerProc();
  void DoUpdateActions();
  TTimerHandle TimerActionHandle() const { return timer_action_handle_; }
  std::int32_t TimerActionInterval() const { return timer_action_interval_; }
  bool IdleDone() const { return idle_done_; }

  IApplicationService* AppService() const { return app_service_; }   // not owning
  ITimerService* TimerService() const { return timer_service_; }     // not owning
  IDialogService* DialogService() const { return dialog_service_; }  // not owning

 private:
  friend void DoneApplication();
  void RegisterForm(TFormFactory factory, std::function<void(TCustomForm*)> assign);
  void DestroyActionTimer();
  void ShowNonException(const std::exception_ptr& exception);

  struct TFormRegistration {
    TFormFactory factory;
    std::function<void(TCustomForm*)> assign;
  };

  IApplicationService* app_service_;  // not owning
  ITimerService* timer_service_;      // not owning
  IDialogService* dialog_service_;    // not owning
  TExceptionEvent on_exception_;
  bool running_ = false;
  bool terminate_ = false;
  TIdleEvent on_idle_;
  TCustomForm* main_form_ = nullptr;  // not owning: owned as a component
  TTimerHandle timer_action_handle_ = 0;
  std::int32_t action_update_delay_ = 100;
  std::int32_t timer_action_interval_ = 0;
  bool idle_done_ = false;
  TIdleMessage idle_message_;
  TApplicationStateQuery on_state_query_;
  std::vector<TFormRegistration> form_registrations_;
};

// The one application object; null when none exists. Main thread only.
extern TApplication* Application;

// The state of the application, derived each time it is asked.
TApplicationState ApplicationState();

// Process-wide hooks (main thread only).
// Start-up hook run by Initialize (a platform may chain its own, keeping the previous one).
extern std::function<void()> InitProc;
// The exception hooks the application sets are in error_reporting.h.

// Exit procedures: run at program end, the last added first.
void AddExitProc(std::function<void()> proc);
// Runs (and removes) every exit procedure, last added first. An exception of one does not
// stop the others; the first one is raised again afterwards.
void RunExitProcs();
std::size_t ExitProcCount();
// The exit procedure Run adds: clears the screen's active form and destroys the
// application's components, the last created first.
void DoneApplication();

// Terminate procedures: each may refuse termination by returning false.
void AddTerminateProc(std::function<bool()> proc);
void ClearTerminateProcs();
// Asks each in turn; false at the first refusal. True with none.
bool CallTerminateProcs();

}  // namespace runtime
