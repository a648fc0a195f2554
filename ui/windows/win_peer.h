#pragma once

#include <windows.h>

#include <string>

#include "ui/peers/control_peer.h"

namespace ui {

class TForm;
class TWinWidgetSet;

// What every native side of the Windows widget set shares: its window handle, and the WM_COMMAND
// notifications that the parent window passes on to the control that sent them. The window's
// GWLP_USERDATA points to its peer (a non-owning back-pointer, cleared before the window goes).
// Main thread only.
class IWinPeer {
 public:
  virtual ~IWinPeer() = default;
  virtual HWND Handle() const = 0;
  // A notification code of WM_COMMAND from this control.
  virtual void Command(WORD /*code*/) {}

  // The peer of a window made by this widget set, null for others.
  static IWinPeer* FromHandle(HWND wnd);
};

// The window handle of a parent made by the Windows widget set (raises for another peer).
HWND ParentHandle(IControlPeer& parent);

// Passes a WM_COMMAND from a child control on to that control's peer; true when it had one.
bool RouteCommand(WPARAM wparam, LPARAM lparam);

// Window class names of the widget set's own windows; registered on first use.
const wchar_t* RegisterPeerClass(const wchar_t* name, WNDPROC procedure);

}  // namespace ui
