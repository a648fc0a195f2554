#include "runtime/platform.h"

#include <vector>

#include "runtime/application.h"
#include "runtime/callback_guard.h"
#include "runtime/file_name.h"
#include "runtime/main_thread_call_queue.h"
#include "runtime/module_file.h"

namespace runtime {

TPlatform::TPlatform() = default;

TPlatform::~TPlatform() {
  // A platform that did not call Shutdown: its primitives are gone already, so only what
  // needs none of them is undone (its system timers cannot be killed any more).
  if (started_) {
    primitives_gone_ = true;
    started_ = false;
    ClearWakeMainThread(TNotifyMethod::Bind<&TPlatform::WakeMainThread>(this));
    ClearCallbackErrorReporter(this);
    application_.reset();
  }
}

void TPlatform::Startup() {
  const TNotifyMethod hook = TNotifyMethod::Bind<&TPlatform::WakeMainThread>(this);
  SetWakeMainThread(hook);
  SetCallbackErrorReporter(this, [this] { PostWakeUp(); });
  try {
    application_ = std::make_unique<TApplication>(this, this, this);
  } catch (...) {
    ClearCallbackErrorReporter(this);
    ClearWakeMainThread(hook);
    throw;
  }
  started_ = true;
}

void TPlatform::Shutdown() {
  if (!started_)
    return;
  started_ = false;
  // The application first: it destroys its forms and its action timer through this object.
  application_.reset();
  // Clearing takes ThreadLock: no other thread is inside WakeMainThread afterwards.
  ClearWakeMainThread(TNotifyMethod::Bind<&TPlatform::WakeMainThread>(this));
  ClearCallbackErrorReporter(this);
  // A timer left alive would tick into a destroyed object.
  for (TTimerHandle handle : timer_data_.Handles()) {
    try {
      DestroyTimer(handle);
    } catch (...) {
      // The others still go.
    }
  }
}

void TPlatform::Run() {
  if (Application == nullptr)
    return;
  Application->RealCreateForms();  // its errors are not the loop's
  UpdateAppTitle();
  Application->RunLoop(this);
}

bool TPlatform::HandleMessage() {
  bool handled = false;
  try {
    handled = DispatchPending();
  } catch (...) {
    // Raised by the pass itself (not from inside the system's frames): the errors kept
    // before it are older and go first.
    ReportCallbackErrors();
    throw;
  }
  RaiseCallbackErrors();
  return handled;
}

void TPlatform::WaitMessage() {
  // After the quit request nothing new is awaited: the loop ends with this pass.
  if (quit_taken_)
    return;
  if (wait_observer_)
    wait_observer_();
  WaitForMessage();
  RaiseCallbackErrors();
}

std::string TPlatform::GetDefaultTitle() {
  return PathToUtf8(PathFromUtf8(ModuleFileName()).stem());
}

std::string TPlatform::GetTitle() {
  return title_set_ ? title_ : GetDefaultTitle();
}

void TPlatform::SetTitle(const std::string& title) {
  title_ = title;
  title_set_ = true;
  ApplyTitle(title);
}

void TPlatform::UpdateAppTitle() {
  std::string title;
  if (Application != nullptr && Application->MainForm() != nullptr)
    title = Application->MainForm()->Caption();
  if (title.empty())
    title = GetDefaultTitle();
  if (title != GetTitle())
    SetTitle(title);
}

void TPlatform::Terminate() {
  terminating_ = true;
  const std::vector<TTimerHandle> handles = timer_data_.Handles();
  for (auto it = handles.rbegin(); it != handles.rend(); ++it) {
    try {
      DestroyTimer(*it);
    } catch (...) {
      // One timer that cannot be destroyed must not keep the others alive.
    }
  }
  PostQuit();
}

TTimerHandle TPlatform::CreateTimer(std::int32_t interval_ms, TTimerProc timer_func) {
  if (terminating_ || interval_ms <= 0 || !timer_func)
    return 0;
  const TTimerList::TSystemTimerId id = StartSystemTimer(interval_ms);
  if (id == 0)
    return 0;
  const TTimerHandle handle = timer_data_.NextHandle();
  timer_data_.Add(id, handle, std::move(timer_func));
  return handle;
}

bool TPlatform::DestroyTimer(TTimerHandle timer) {
  return timer_data_.Destroy(timer, [this](TTimerList::TSystemTimerId id) {
    return primitives_gone_ || StopSystemTimer(id);
  });
}

double TPlatform::GetTick() {
  return SystemTick();
}

void TPlatform::ShowErrorBox(TCustomForm* owner, const std::string& text) {
  TNativeWindow window = owner != nullptr ? owner->WindowHandle() : nullptr;
  // A form whose window is gone cannot own the box; nor can an application window that the
  // system has destroyed.
  if (window == nullptr || !IsLiveWindow(window))
    window = ApplicationWindow();
  if (window != nullptr && !IsLiveWindow(window))
    window = nullptr;
  ShowNativeErrorBox(window, text);
}

void TPlatform::ShowApplicationErrorBox(const std::string& text) {
  ShowNativePlainBox(text);
}

void TPlatform::WakeMainThread(TObject* /*sender*/) {
  if (CurrentThreadId() == MainThreadID())
    return;
  PostWakeUp();
}

void TPlatform::ServeWakeUp() {
  GuardCallback(TCallbackSender::Exception, [] { CheckSynchronize(0); });
  ReportCallbackErrors();
}

void TPlatform::FireTimer(TTimerList::TSystemTimerId id) {
  GuardCallback(TCallbackSender::None, [this, id] { timer_data_.Fire(id); });
}

void TPlatform::QuitArrived() {
  quit_taken_ = true;
  if (Application != nullptr)
    Application->SetTerminated(true);
}

}  // namespace runtime
