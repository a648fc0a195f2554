#include "runtime/windows/platform_win.h"

#include <vector>

#include "runtime/error_reporting.h"
#include "runtime/exception.h"
#include "runtime/windows/callback_guard.h"
#include "runtime/windows/wide_text.h"

namespace runtime {

namespace {

// The one live platform, for the system's timer callback.
TPlatformWin* current_platform = nullptr;  // not owning

}  // namespace

TPlatformWin::TPlatformWin(IWin32Api& api) : api_(api) {
  if (current_platform != nullptr) {
    throw EInvalidOperation("A Windows platform object exists already");
  }
  application_window_ = std::make_unique<TApplicationWindow>(GetDefaultTitle(), [] {
    if (Application != nullptr)
      Application->Terminate();
  });
  // The timer list starts with its handle counter at 128.
  thread_sync_window_ =
      std::make_unique<TUtilWindow>(TWndMethod::Bind<&TPlatformWin::ThreadSync>(this));
  wake_hook_ = TNotifyMethod::Bind<&TPlatformWin::WakeMainThread>(this);
  SetWakeMainThread(wake_hook_);
  current_platform = this;
  try {
    application_ = std::make_unique<TApplication>(this, this, this);
  } catch (...) {
    current_platform = nullptr;
    ClearWakeMainThread(wake_hook_);
    throw;
  }
}

TPlatformWin::~TPlatformWin() {
  application_.reset();
  ClearWakeMainThread(wake_hook_);
  // A timer left alive would tick into a destroyed object.
  for (TTimerHandle handle : timer_data_.Handles()) {
    timer_data_.Destroy(handle, [this](TTimerList::TSystemTimerId id) {
      return api_.KillTimer(nullptr, id) != FALSE;
    });
  }
  current_platform = nullptr;
  thread_sync_window_.reset();
  application_window_.reset();
  DoneComObj();
}

void TPlatformWin::Run() {
  if (Application == nullptr)
    return;
  Application->RealCreateForms();  // its errors are not the loop's
  UpdateAppTitle();
  Application->RunLoop(this);
}

bool TPlatformWin::HandleMessage() {
  MSG msg{};
  if (!api_.PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
    return false;
  if (msg.message == WM_QUIT) {
    if (Application != nullptr)
      Application->SetTerminated(true);
    return true;
  }
  api_.TranslateMessage(&msg);
  api_.DispatchMessageW(&msg);
  // What a window procedure or timer callback let escape continues here.
  RaisePendingCallbackException();
  return true;
}

void TPlatformWin::WaitMessage() {
  api_.WaitMessage();
}

std::string TPlatformWin::GetDefaultTitle() {
  std::string name = ModuleFileName();
  const std::size_t dot = name.find_last_of('.');
  if (dot != std::string::npos && dot > 0)
    name.resize(dot);
  return name;
}

std::string TPlatformWin::GetTitle() {
  return application_window_->Title();
}

void TPlatformWin::SetTitle(const std::string& title) {
  application_window_->SetTitle(title);
}

void TPlatformWin::UpdateAppTitle() {
  std::string title;
  if (Application != nullptr && Application->MainForm() != nullptr) {
    title = Application->MainForm()->Caption();
  }
  if (title.empty())
    title = GetDefaultTitle();
  if (title != GetTitle())
    SetTitle(title);
}

void TPlatformWin::Terminate() {
  terminating_ = true;
  const std::vector<TTimerHandle> handles = timer_data_.Handles();
  for (auto it = handles.rbegin(); it != handles.rend(); ++it) {
    try {
      DestroyTimer(*it);
    } catch (...) {
      // One timer that cannot be destroyed must not keep the others alive.
    }
  }
  api_.PostQuitMessage(0);
}

TTimerHandle TPlatformWin::CreateTimer(std::int32_t interval_ms, TTimerProc timer_func) {
  if (terminating_ || interval_ms <= 0 || !timer_func)
    return 0;
  const UINT_PTR id =
      api_.SetTimer(nullptr, 0, static_cast<UINT>(interval_ms), &TPlatformWin::TimerCallBackProc);
  if (id == 0)
    return 0;
  const TTimerHandle handle = timer_data_.NextHandle();
  timer_data_.Add(id, handle, std::move(timer_func));
  return handle;
}

bool TPlatformWin::DestroyTimer(TTimerHandle timer) {
  return timer_data_.Destroy(timer, [this](TTimerList::TSystemTimerId id) {
    return api_.KillTimer(nullptr, id) != FALSE;
  });
}

double TPlatformWin::GetTick() {
  return api_.TimeGetTime() / 1000.0;
}

void CALLBACK TPlatformWin::TimerCallBackProc(HWND /*wnd*/, UINT /*msg*/, UINT_PTR timer_id,
                                              DWORD /*time*/) {
  TPlatformWin* platform = current_platform;
  if (platform == nullptr)
    return;
  GuardCallback([&] { platform->timer_data_.Fire(timer_id); });
}

void TPlatformWin::ShowErrorBox(TCustomForm* owner, const std::string& text) {
  HWND owner_wnd = owner != nullptr ? static_cast<HWND>(owner->WindowHandle()) : nullptr;
  // A form whose window is already gone cannot own the box.
  if (owner_wnd == nullptr || !IsWindow(owner_wnd))
    owner_wnd = ApplicationHWND();
  const std::wstring wide_text = Utf8ToUtf16(text);
  MSGBOXPARAMSW params{};
  params.cbSize = sizeof(params);
  params.hwndOwner = owner_wnd;
  params.hInstance = nullptr;
  params.lpszText = wide_text.c_str();
  params.lpszCaption = L"Error";
  params.dwStyle = MB_OK | MB_ICONERROR | MB_APPLMODAL;
  params.dwContextHelpId = 0;
  params.lpfnMsgBoxCallback = nullptr;
  params.dwLanguageId = LANG_NEUTRAL;
  api_.MessageBoxIndirectW(&params);
}

void TPlatformWin::ShowApplicationErrorBox(const std::string& text) {
  const std::wstring wide_text = Utf8ToUtf16(text);
  api_.MessageBoxW(nullptr, wide_text.c_str(), L"Application Error",
                   MB_OK | MB_ICONERROR | MB_TASKMODAL);
}

void TPlatformWin::WakeMainThread(TObject* /*sender*/) {
  if (CurrentThreadId() == MainThreadID())
    return;
  api_.PostMessageW(thread_sync_window_->Handle(), WM_NULL, 0, 0);
}

void TPlatformWin::ThreadSync(TMessage& message) {
  if (message.Msg == WM_NULL) {
    CheckSynchronize(0);
    message.Result = 0;
    return;
  }
  message.Result =
      DefWindowProcW(thread_sync_window_->Handle(), message.Msg, message.WParam, message.LParam);
}

std::unique_ptr<TPlatform> CreatePlatform() {
  InitComModule();
  return std::make_unique<TPlatformWin>();
}

}  // namespace runtime
