#pragma once

#include <windows.h>

#include <memory>

#include "ui/peers/control_peer.h"

namespace ui {

class TButton;
class TComboBox;
class TEdit;
class TImage;
class TLabel;
class TLayout;

// The native sides of the child controls on Windows, each a child window of its parent's window
// with the given font (not owned), placed above its earlier siblings. Tab and Shift+Tab in a
// control move the focus through the form's order. Main thread only.
std::unique_ptr<IControlPeer> MakeWinLayoutPeer(TLayout& layout, IControlPeer& parent);
std::unique_ptr<ITextPeer> MakeWinButtonPeer(TButton& button, IControlPeer& parent, HFONT font);
std::unique_ptr<IComboBoxPeer> MakeWinComboBoxPeer(TComboBox& combo_box, IControlPeer& parent,
                                                   HFONT font);
std::unique_ptr<ITextPeer> MakeWinEditPeer(TEdit& edit, IControlPeer& parent, HFONT font);
std::unique_ptr<ITextPeer> MakeWinLabelPeer(TLabel& label, IControlPeer& parent, HFONT font);
std::unique_ptr<IImagePeer> MakeWinImagePeer(TImage& image, IControlPeer& parent);

}  // namespace ui
