#include "runtime/windows/util_window.h"

#include <memory>

#include "runtime/callback_guard.h"
#include "runtime/exception.h"
#include "runtime/text.h"

namespace runtime {

namespace {

constexpr wchar_t kUtilWindowClass[] = L"TPUtilWindow";

[[noreturn]] void RaiseLastOSError(const char* what) {
  const DWORD code = GetLastError();
  throw EOSError(Format("%s failed (system error %lu)", what, static_cast<unsigned long>(code)));
}

// The replaced window procedure: hands the message to the method stored with the window.
LRESULT CALLBACK UtilWindowProc(HWND wnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  auto* method = reinterpret_cast<TWndMethod*>(GetWindowLongPtrW(wnd, GWLP_USERDATA));
  if (method == nullptr || !*method)
    return DefWindowProcW(wnd, msg, wparam, lparam);
  TMessage message{msg, wparam, lparam, 0};
  GuardCallback(TCallbackSender::Exception, [&] { (*method)(message); });
  return message.Result;
}

void EnsureClass(HINSTANCE instance) {
  WNDCLASSW existing{};
  if (GetClassInfoW(instance, kUtilWindowClass, &existing))
    return;
  WNDCLASSW cls{};
  cls.lpfnWndProc = DefWindowProcW;
  cls.hInstance = instance;
  cls.lpszClassName = kUtilWindowClass;
  if (RegisterClassW(&cls) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    RaiseLastOSError("RegisterClassW(TPUtilWindow)");
  }
}

}  // namespace

HWND AllocateHWnd(TWndMethod method) {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  EnsureClass(instance);
  // Message-only: such a window has no place on the display, so the window system makes no
  // window of its own for it (a cost at start-up under Wine's X11 driver).
  HWND wnd = CreateWindowExW(WS_EX_TOOLWINDOW, kUtilWindowClass, L"", WS_POPUP, 0, 0, 0, 0,
                             HWND_MESSAGE, nullptr, instance, nullptr);
  if (wnd == nullptr)
    RaiseLastOSError("CreateWindowExW(TPUtilWindow)");
  auto stored = std::make_unique<TWndMethod>(method);
  SetWindowLongPtrW(wnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(stored.release()));
  SetWindowLongPtrW(wnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&UtilWindowProc));
  return wnd;
}

void DeallocateHWnd(HWND wnd) {
  if (wnd == nullptr)
    return;
  std::unique_ptr<TWndMethod> stored(
      reinterpret_cast<TWndMethod*>(GetWindowLongPtrW(wnd, GWLP_USERDATA)));
  SetWindowLongPtrW(wnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&DefWindowProcW));
  SetWindowLongPtrW(wnd, GWLP_USERDATA, 0);
  DestroyWindow(wnd);
}

}  // namespace runtime
