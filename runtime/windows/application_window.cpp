#include "runtime/windows/application_window.h"

#include "runtime/callback_guard.h"
#include "runtime/exception.h"
#include "runtime/text.h"
#include "runtime/windows/wide_text.h"

namespace runtime {

namespace {

constexpr wchar_t kApplicationWindowClass[] = L"TApplicationWindow";

}  // namespace

TApplicationWindow::TApplicationWindow(const std::string& title, std::function<void()> on_destroyed)
    : on_destroyed_(std::move(on_destroyed)) {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSW existing{};
  if (!GetClassInfoW(instance, kApplicationWindowClass, &existing)) {
    WNDCLASSW cls{};
    cls.lpfnWndProc = &TApplicationWindow::WindowProc;
    cls.hInstance = instance;
    cls.lpszClassName = kApplicationWindowClass;
    if (RegisterClassW(&cls) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
      throw EOSError(Format("RegisterClassW(TApplicationWindow) failed (system error %lu)",
                            static_cast<unsigned long>(GetLastError())));
    }
  }
  const std::wstring wide_title = Utf8ToUtf16(title);
  handle_ = CreateWindowExW(0, kApplicationWindowClass, wide_title.c_str(),
                            WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, 0, 0, 0, 0,
                            nullptr, nullptr, instance, this);
  if (handle_ == nullptr) {
    throw EOSError(Format("CreateWindowExW(TApplicationWindow) failed (system error %lu)",
                          static_cast<unsigned long>(GetLastError())));
  }
}

TApplicationWindow::~TApplicationWindow() {
  if (handle_ == nullptr)
    return;
  HWND wnd = handle_;
  // Our own destruction is no request to end the program.
  SetWindowLongPtrW(wnd, GWLP_USERDATA, 0);
  handle_ = nullptr;
  DestroyWindow(wnd);
}

std::string TApplicationWindow::Title() const {
  if (handle_ == nullptr)
    return {};
  const int length = GetWindowTextLengthW(handle_);
  if (length <= 0)
    return {};
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  const int copied = GetWindowTextW(handle_, text.data(), length + 1);
  text.resize(static_cast<size_t>(copied > 0 ? copied : 0));
  return Utf16ToUtf8(text);
}

void TApplicationWindow::SetTitle(const std::string& title) {
  if (handle_ == nullptr)
    return;
  SetWindowTextW(handle_, Utf8ToUtf16(title).c_str());
}

LRESULT CALLBACK TApplicationWindow::WindowProc(HWND wnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  if (msg == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(wnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* self = reinterpret_cast<TApplicationWindow*>(GetWindowLongPtrW(wnd, GWLP_USERDATA));
  if (msg == WM_DESTROY && self != nullptr) {
    self->handle_ = nullptr;
    SetWindowLongPtrW(wnd, GWLP_USERDATA, 0);
    if (self->on_destroyed_)
      GuardCallback(TCallbackSender::Exception, self->on_destroyed_);
    return 0;
  }
  return DefWindowProcW(wnd, msg, wparam, lparam);
}

}  // namespace runtime
