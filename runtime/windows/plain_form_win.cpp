#include "runtime/windows/plain_form_win.h"

#include "runtime/application.h"
#include "runtime/callback_guard.h"
#include "runtime/exception.h"
#include "runtime/platform.h"
#include "runtime/text.h"
#include "runtime/windows/wide_text.h"

namespace runtime {

namespace {

constexpr wchar_t kPlainFormClass[] = L"TPlainFormWin";

}  // namespace

TPlainFormWin::TPlainFormWin(std::string caption) : caption_(std::move(caption)) {}

TPlainFormWin::~TPlainFormWin() {
  BeginDestruction();
  if (handle_ != nullptr) {
    HWND wnd = handle_;
    handle_ = nullptr;
    SetWindowLongPtrW(wnd, GWLP_USERDATA, 0);
    DestroyWindow(wnd);
  }
}

void TPlainFormWin::CreateHandle() {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSW existing{};
  if (!GetClassInfoW(instance, kPlainFormClass, &existing)) {
    WNDCLASSW cls{};
    cls.lpfnWndProc = &TPlainFormWin::WindowProc;
    cls.hInstance = instance;
    cls.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
    cls.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    cls.lpszClassName = kPlainFormClass;
    if (RegisterClassW(&cls) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
      throw EOSError(Format("RegisterClassW(TPlainFormWin) failed (system error %lu)",
                            static_cast<unsigned long>(GetLastError())));
    }
  }
  const std::wstring title = Utf8ToUtf16(caption_);
  HWND wnd = CreateWindowExW(0, kPlainFormClass, title.c_str(), WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                             CW_USEDEFAULT, 320, 240, nullptr, nullptr, instance, this);
  if (wnd == nullptr) {
    throw EOSError(Format("CreateWindowExW(TPlainFormWin) failed (system error %lu)",
                          static_cast<unsigned long>(GetLastError())));
  }
  handle_ = wnd;
}

void TPlainFormWin::Show() {
  if (handle_ == nullptr)
    CreateHandle();
  ShowWindow(handle_, SW_SHOW);
  SetForegroundWindow(handle_);
}

void TPlainFormWin::SetCaption(const std::string& caption) {
  if (caption == caption_)
    return;
  caption_ = caption;
  if (handle_ != nullptr)
    SetWindowTextW(handle_, Utf8ToUtf16(caption_).c_str());
  // The application window's title follows the main form's caption.
  if (Application != nullptr && Application->MainForm() == this &&
      Application->AppService() != nullptr) {
    Application->AppService()->SetTitle(caption_);
  }
}

LRESULT TPlainFormWin::HandleWindowMessage(UINT msg, WPARAM wparam, LPARAM lparam) {
  switch (msg) {
    case WM_ACTIVATE:
      if (LOWORD(wparam) != WA_INACTIVE) {
        Screen().SetActiveForm(this);
        if (on_activate_)
          on_activate_();
      }
      return 0;
    case WM_CLOSE:
      // The form object stays; it is destroyed with its owner.
      ShowWindow(handle_, SW_HIDE);
      if (Application != nullptr && Application->MainForm() == this)
        Application->Terminate();
      return 0;
    default:
      return DefWindowProcW(handle_, msg, wparam, lparam);
  }
}

LRESULT CALLBACK TPlainFormWin::WindowProc(HWND wnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  if (msg == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
    auto* form = static_cast<TPlainFormWin*>(create->lpCreateParams);
    form->handle_ = wnd;
    SetWindowLongPtrW(wnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
  }
  auto* self = reinterpret_cast<TPlainFormWin*>(GetWindowLongPtrW(wnd, GWLP_USERDATA));
  if (self == nullptr)
    return DefWindowProcW(wnd, msg, wparam, lparam);
  LRESULT result = 0;
  // An Exception is reported with itself as Sender; see runtime/callback_guard.h.
  GuardCallback(TCallbackSender::Exception,
                [&] { result = self->HandleWindowMessage(msg, wparam, lparam); });
  return result;
}

std::unique_ptr<TCustomForm> CreatePlainForm(const std::string& caption) {
  return std::make_unique<TPlainFormWin>(caption);
}

}  // namespace runtime
