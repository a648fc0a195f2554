#include "runtime/windows/platform_win.h"

#include "runtime/application.h"
#include "runtime/console.h"
#include "runtime/exception.h"
#include "runtime/windows/wide_text.h"

namespace runtime {

namespace {

// The one live platform, for the system's timer callback.
TPlatformWin* current_platform = nullptr;  // not owning

// A box's text in console mode: one line on standard error.
void WriteToStandardError(const std::string& text) {
  WriteStandardError(text.empty() || text.back() != '\n' ? text + "\n" : text);
}

}  // namespace

TPlatformWin::TPlatformWin(IWin32Api& api, TPlatformMode mode) : api_(api), mode_(mode) {
  if (current_platform != nullptr) {
    throw EInvalidOperation("A Windows platform object exists already");
  }
  application_window_ = std::make_unique<TApplicationWindow>(GetDefaultTitle(), [] {
    if (Application != nullptr)
      Application->Terminate();
  });
  thread_sync_window_ =
      std::make_unique<TUtilWindow>(TWndMethod::Bind<&TPlatformWin::ThreadSync>(this));
  current_platform = this;
  try {
    Startup();
  } catch (...) {
    current_platform = nullptr;
    throw;
  }
}

TPlatformWin::~TPlatformWin() {
  Shutdown();
  current_platform = nullptr;
  thread_sync_window_.reset();
  application_window_.reset();
  DoneComObj();
}

bool TPlatformWin::DispatchPending() {
  // Messages sent to this thread are delivered inside PeekMessageW, also when it then finds
  // nothing posted; the core reports their errors after this returns either way.
  MSG msg{};
  if (!api_.PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
    return false;
  if (msg.message == WM_QUIT) {
    QuitArrived();
    return true;
  }
  api_.TranslateMessage(&msg);
  api_.DispatchMessageW(&msg);
  return true;
}

void TPlatformWin::WaitForMessage() {
  api_.WaitMessage();
}

void TPlatformWin::PostWakeUp() {
  api_.PostMessageW(thread_sync_window_->Handle(), WM_NULL, 0, 0);
}

void TPlatformWin::PostQuit() {
  api_.PostQuitMessage(0);
}

TTimerList::TSystemTimerId TPlatformWin::StartSystemTimer(std::int32_t interval_ms) {
  return api_.SetTimer(nullptr, 0, static_cast<UINT>(interval_ms),
                       &TPlatformWin::TimerCallBackProc);
}

bool TPlatformWin::StopSystemTimer(TTimerList::TSystemTimerId id) {
  return api_.KillTimer(nullptr, id) != FALSE;
}

double TPlatformWin::SystemTick() {
  return api_.TimeGetTime() / 1000.0;
}

void CALLBACK TPlatformWin::TimerCallBackProc(HWND /*wnd*/, UINT /*msg*/, UINT_PTR timer_id,
                                              DWORD /*time*/) {
  if (current_platform != nullptr)
    current_platform->FireTimer(timer_id);
}

void TPlatformWin::ShowNativeErrorBox(TNativeWindow owner, const std::string& text) {
  if (mode_ == TPlatformMode::Console)
    return WriteToStandardError(text);
  const std::wstring wide_text = Utf8ToUtf16(text);
  MSGBOXPARAMSW params{};
  params.cbSize = sizeof(params);
  params.hwndOwner = owner;
  params.hInstance = nullptr;
  params.lpszText = wide_text.c_str();
  params.lpszCaption = L"Error";
  params.dwStyle = MB_OK | MB_ICONERROR | MB_APPLMODAL;
  params.dwContextHelpId = 0;
  params.lpfnMsgBoxCallback = nullptr;
  params.dwLanguageId = LANG_NEUTRAL;
  api_.MessageBoxIndirectW(&params);
}

void TPlatformWin::ShowNativePlainBox(const std::string& text) {
  if (mode_ == TPlatformMode::Console)
    return WriteToStandardError(text);
  ShowPlainBoxWith(api_, text);
}

bool TPlatformWin::IsLiveWindow(TNativeWindow window) {
  return IsWindow(window) != FALSE;
}

TNativeWindow TPlatformWin::ApplicationWindow() {
  return application_window_->Handle();
}

void TPlatformWin::ApplyTitle(const std::string& title) {
  application_window_->SetTitle(title);
}

void TPlatformWin::ThreadSync(TMessage& message) {
  if (message.Msg == WM_NULL) {
    ServeWakeUp();
    message.Result = 0;
    return;
  }
  message.Result =
      DefWindowProcW(thread_sync_window_->Handle(), message.Msg, message.WParam, message.LParam);
}

void ShowPlainBoxWith(IWin32Api& api, const std::string& text) {
  const std::wstring wide_text = Utf8ToUtf16(text);
  api.MessageBoxW(nullptr, wide_text.c_str(), L"Application Error",
                  MB_OK | MB_ICONERROR | MB_TASKMODAL);
}

void ShowPlainApplicationErrorBox(const std::string& text) {
  ShowPlainBoxWith(SystemWin32Api(), text);
}

std::unique_ptr<TPlatform> CreatePlatform() {
  InitComModule();
  return std::make_unique<TPlatformWin>();
}

std::unique_ptr<TPlatform> CreateConsolePlatform() {
  InitComModule();
  return std::make_unique<TPlatformWin>(SystemWin32Api(), TPlatformMode::Console);
}

}  // namespace runtime
