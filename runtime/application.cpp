#include "runtime/application.h"

#include <utility>

#include "runtime/error_reporting.h"
#include "runtime/main_thread_call_queue.h"

namespace runtime {

TApplication* Application = nullptr;
std::function<void()> InitProc;

namespace {

std::vector<std::function<void()>>& ExitProcs() {
  static std::vector<std::function<void()>> procs;
  return procs;
}

std::vector<std::function<bool()>>& TerminateProcs() {
  static std::vector<std::function<bool()>> procs;
  return procs;
}

bool OnMainThread() {
  const std::uint32_t main_id = MainThreadID();
  return main_id != 0 && CurrentThreadId() == main_id;
}

}  // namespace

TApplication::TApplication(IApplicationService* app_service, ITimerService* timer_service,
                           IDialogService* dialog_service)
    : app_service_(app_service), timer_service_(timer_service), dialog_service_(dialog_service) {
  Application = this;
  if (!ApplicationHandleException) {
    ApplicationHandleException = TMethod<TObject*>::Bind<&TApplication::HandleException>(this);
  }
  if (!ApplicationShowException) {
    ApplicationShowException = TMethod<const Exception&>::Bind<&TApplication::ShowException>(this);
  }
}

TApplication::~TApplication() {
  BeginDestruction();
  DestroyActionTimer();
  main_form_ = nullptr;
  DestroyComponents();
  if (ApplicationHandleException == TMethod<TObject*>::Bind<&TApplication::HandleException>(this)) {
    ApplicationHandleException = {};
  }
  if (ApplicationShowException ==
      TMethod<const Exception&>::Bind<&TApplication::ShowException>(this)) {
    ApplicationShowException = {};
  }
  if (Application == this)
    Application = nullptr;
}

void TApplication::Initialize() {
  if (InitProc)
    InitProc();
}

void TApplication::RegisterForm(TFormFactory factory, std::function<void(TCustomForm*)> assign) {
  form_registrations_.push_back(TFormRegistration{std::move(factory), std::move(assign)});
}

void TApplication::RealCreateForms() {
  // Taken first, so that a failing factory leaves no half-built registration behind.
  std::vector<TFormRegistration> registrations = std::move(form_registrations_);
  form_registrations_.clear();
  for (TFormRegistration& registration : registrations) {
    std::unique_ptr<TCustomForm> form = registration.factory();
    if (!form)
      throw EArgumentNilException("A form factory built no form");
    TCustomForm* raw = InsertComponent(std::move(form));
    if (registration.assign)
      registration.assign(raw);
    if (main_form_ == nullptr)
      main_form_ = raw;
  }
  if (main_form_ != nullptr)
    main_form_->Show();
}

void TApplication::Run() {
  AddExitProc(DoneApplication);
  running_ = true;
  try {
    if (app_service_ != nullptr)
      app_service_->Run();
  } catch (...) {
    running_ = false;
    throw;
  }
  running_ = false;
}

void TApplication::RunLoop(TObject* sender) {
  do {
    try {
      HandleMessage();
    } catch (...) {
      HandleException(sender);
    }
  } while (!Terminated());
}

bool TApplication::HandleMessage() {
  const bool handled = app_service_ != nullptr && app_service_->HandleMessage();
  if (!handled)
    Idle();
  return handled;
}

void TApplication::ProcessMessages() {
  if (app_service_ == nullptr)
    return;
  while (app_service_->HandleMessage()) {
  }
}

void TApplication::Idle() {
  bool done = true;
  DoIdle(done);
  if (OnMainThread() && CheckSynchronize(0))
    done = false;
  // The only place where the main thread sleeps.
  if (done && app_service_ != nullptr)
    app_service_->WaitMessage();
}

void TApplication::DoIdle(bool& done) {
  done = true;
  try {
    if (on_idle_)
      on_idle_(this, done);
    idle_done_ = done;
    if (idle_done_ && action_update_delay_ == 0)
      UpdateActionTimerProc();
    TMessageManager::DefaultManager().Send(this, idle_message_);
    SetupActionTimer();
  } catch (...) {
    HandleException(this);
  }
}

void TApplication::UpdateActionTimerProc() {
  if (!idle_done_)
    return;
  try {
    DoUpdateActions();
  } catch (...) {
    idle_done_ = false;
    throw;
  }
  idle_done_ = false;
}

void TApplication::DoUpdateActions() {
  TScreen& screen = Screen();
  // By index, re-reading the count: an update may add or remove forms.
  for (int i = 0; i < screen.FormCount(); ++i) {
    TCustomForm* form = screen.Form(i);
    if (form->Active())
      form->UpdateActions();
  }
  for (int i = 0; i < screen.FormCount(); ++i) {
    TCustomForm* form = screen.Form(i);
    if (!form->Active())
      form->UpdateActions();
  }
}

void TApplication::DestroyActionTimer() {
  if (timer_action_handle_ != 0 && timer_service_ != nullptr) {
    timer_service_->DestroyTimer(timer_action_handle_);
  }
  timer_action_handle_ = 0;
  timer_action_interval_ = 0;
}

void TApplication::SetupActionTimer() {
  if (timer_service_ == nullptr)
    return;
  if (idle_done_ && action_update_delay_ > 0) {
    if (timer_action_handle_ == 0 || timer_action_interval_ != action_update_delay_) {
      DestroyActionTimer();
      try {
        timer_action_handle_ =
            timer_service_->CreateTimer(action_update_delay_, [this] { UpdateActionTimerProc(); });
        timer_action_interval_ = action_update_delay_;
      } catch (...) {
        timer_action_handle_ = 0;
        timer_action_interval_ = 0;
        throw;
      }
    }
  } else {
    DestroyActionTimer();
  }
}

void TApplication::SetActionUpdateDelay(std::int32_t delay_ms) {
  if (delay_ms == action_update_delay_)
    return;
  action_update_delay_ = delay_ms;
  SetupActionTimer();
}

bool TApplication::Terminate() {
  if (app_service_ == nullptr)
    return false;
  if (!app_service_->Terminating() && CallTerminateProcs()) {
    if (timer_action_handle_ != 0 && timer_service_ != nullptr) {
      timer_service_->DestroyTimer(timer_action_handle_);
      timer_action_handle_ = 0;
    }
    app_service_->Terminate();
  }
  return app_service_->Terminating();
}

void TApplication::HandleException(TObject* sender) {
  std::exception_ptr current = std::current_exception();
  if (!current) {
    try {
      throw EArgumentNilException("Handled null exception");
    } catch (...) {
      current = std::current_exception();
    }
  }
  try {
    std::rethrow_exception(current);
  } catch (const Exception& e) {
    // By class names, walking the chain: a foreign class merely named "EAbort" is silent too.
    if (!e.InheritsFromName("Exception")) {
      ShowNonException(current);
    } else if (e.InheritsFromName("EAbort")) {
      return;
    } else if (on_exception_) {
      on_exception_(sender, e);
    } else {
      ShowException(e);
    }
  } catch (...) {
    ShowNonException(current);
  }
}

void TApplication::ShowException(const Exception& e) {
  if (dialog_service_ == nullptr)
    return;
  dialog_service_->ShowErrorBox(Screen().ActiveForm(), ExceptionBoxText(e));
}

void TApplication::ShowNonException(const std::exception_ptr& exception) {
  if (dialog_service_ == nullptr)
    return;
  dialog_service_->ShowApplicationErrorBox(ApplicationErrorTextFor(exception));
}

TApplicationState ApplicationState() {
  if (Application == nullptr)
    return TApplicationState::None;
  if (Application->OnStateQuery())
    return Application->OnStateQuery()();
  if (Application->Terminated())
    return TApplicationState::Terminated;
  if (Application->AppService() != nullptr && Application->AppService()->Terminating()) {
    return TApplicationState::Terminating;
  }
  if (Application->Running())
    return TApplicationState::Running;
  return TApplicationState::None;
}

void AddExitProc(std::function<void()> proc) {
  ExitProcs().push_back(std::move(proc));
}

void RunExitProcs() {
  std::exception_ptr first_failure;
  auto& procs = ExitProcs();
  while (!procs.empty()) {
    std::function<void()> proc = std::move(procs.back());
    procs.pop_back();
    try {
      if (proc)
        proc();
    } catch (...) {
      if (!first_failure)
        first_failure = std::current_exception();
    }
  }
  if (first_failure)
    std::rethrow_exception(first_failure);
}

std::size_t ExitProcCount() {
  return ExitProcs().size();
}

void DoneApplication() {
  Screen().SetActiveForm(nullptr);
  if (Application == nullptr)
    return;
  Application->main_form_ = nullptr;
  Application->DestroyComponents();
}

void AddTerminateProc(std::function<bool()> proc) {
  TerminateProcs().push_back(std::move(proc));
}

void ClearTerminateProcs() {
  TerminateProcs().clear();
}

bool CallTerminateProcs() {
  for (const auto& proc : TerminateProcs()) {
    if (proc && !proc())
      return false;
  }
  return true;
}

}  // namespace runtime
