#include "ui/windows/win_peer.h"

#include "runtime/exception.h"
#include "runtime/text.h"

namespace ui {

IWinPeer* IWinPeer::FromHandle(HWND wnd) {
  if (wnd == nullptr)
    return nullptr;
  return reinterpret_cast<IWinPeer*>(GetWindowLongPtrW(wnd, GWLP_USERDATA));
}

HWND ParentHandle(IControlPeer& parent) {
  auto* win_parent = dynamic_cast<IWinPeer*>(&parent);
  if (win_parent == nullptr || win_parent->Handle() == nullptr)
    throw runtime::EInvalidOperation("A Win32 control needs a parent made by the Win32 widget set");
  return win_parent->Handle();
}

bool RouteCommand(WPARAM wparam, LPARAM lparam) {
  auto* control = reinterpret_cast<HWND>(lparam);
  if (control == nullptr)
    return false;  // a menu or accelerator: none here
  IWinPeer* peer = IWinPeer::FromHandle(control);
  if (peer == nullptr)
    return false;
  peer->Command(HIWORD(wparam));
  return true;
}

const wchar_t* RegisterPeerClass(const wchar_t* name, WNDPROC procedure) {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSW existing{};
  if (GetClassInfoW(instance, name, &existing))
    return name;
  WNDCLASSW cls{};
  cls.style = CS_DBLCLKS;
  cls.lpfnWndProc = procedure;
  cls.hInstance = instance;
  cls.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
  cls.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  cls.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));  // the program's icon, when it has one
  cls.lpszClassName = name;
  if (RegisterClassW(&cls) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    throw runtime::EOSError(runtime::Format("RegisterClassW failed (system error %lu)",
                                            static_cast<unsigned long>(GetLastError())));
  }
  return name;
}

}  // namespace ui
