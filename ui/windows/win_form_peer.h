#pragma once

#include <windows.h>

#include <memory>

#include "ui/peers/control_peer.h"

namespace ui {

class TForm;

// The native side of a form on Windows: a top-level window of the class "TFormWin" (resizable
// frame, the program's icon) that reports activation, size, position, closing and its children's
// notifications to the form, and keeps the focused control across deactivation. Main thread
// only.
std::unique_ptr<IFormPeer> MakeWinFormPeer(TForm& form);

}  // namespace ui
