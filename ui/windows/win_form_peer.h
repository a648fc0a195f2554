#pragma once

#include <windows.h>

#include <memory>

#include "ui/peers/control_peer.h"

namespace ui {

class TForm;
class TWinWidgetSet;

// The native side of a form on Windows: a top-level window of the class "TFormWin" (resizable
// frame, the program's icon) that reports activation, size, position, closing and its children's
// notifications to the form, and keeps the focused control across deactivation. It is laid out
// at its DPI; WM_DPICHANGED (the window moved to a display of another scale) takes the system's
// suggested rectangle and lays the window and its controls out again at the new DPI, with the
// widget set's font for it. Main thread only.
std::unique_ptr<IFormPeer> MakeWinFormPeer(TForm& form, TWinWidgetSet& widget_set);

}  // namespace ui
