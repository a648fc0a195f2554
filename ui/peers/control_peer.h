#pragma once

#include <string>

#include "imaging/control/rect_f.h"
#include "runtime/native_window.h"

namespace ui {

// The native side of a control, made by the widget set of the target (Qt widgets, Win32
// controls, or the headless peers of the tests). The portable control pushes its state
// through these calls and the peer reports what the user does back to its control (a
// borrowed back-pointer each peer keeps). Geometry is in logical pixels relative to the
// parent's client area. Made, used and destroyed on the main thread.
class IControlPeer {
 public:
  virtual ~IControlPeer() = default;
  virtual void SetBounds(const imaging::TRectF& bounds) = 0;
  // Whether the user can reach the control (its own state and its parents').
  virtual void SetEnabled(bool enabled) = 0;
  virtual void SetFocus() = 0;
  virtual bool HasFocus() const = 0;
};

// A control that shows one text: button, label, edit.
class ITextPeer : public IControlPeer {
 public:
  virtual void SetText(const std::string& text) = 0;
};

// A drop-down list of texts. Neither call raises the list's change notification.
class IComboBoxPeer : public IControlPeer {
 public:
  virtual void AddItem(const std::string& text) = 0;
  // -1 selects nothing.
  virtual void SetItemIndex(int index) = 0;
};

// A control that paints itself (the image's host): the native side calls the control's paint
// with a canvas over its drawing surface.
class IImagePeer : public IControlPeer {
 public:
  // Marks the control for redrawing at the window's next paint.
  virtual void Repaint() = 0;
  // Device pixels per logical pixel of the window the control lies on.
  virtual float SceneScale() const = 0;
};

// A top-level window. Its bounds (from IControlPeer) are not used: a window has a client size
// and a frame position instead.
class IFormPeer : public IControlPeer {
 public:
  virtual void SetCaption(const std::string& caption) = 0;
  virtual void SetClientSize(float width, float height) = 0;
  // The smallest client area the user can size the window to (0 x 0: no limit).
  virtual void SetMinClientSize(float width, float height) = 0;
  // The top-left corner of the window's frame on the desktop.
  virtual void SetWindowPos(float left, float top) = 0;
  // The outer size of the window (frame included) for a client area of the given size.
  virtual imaging::TPointF FrameSize(float client_width, float client_height) const = 0;
  virtual void Show() = 0;
  virtual void Hide() = 0;
  virtual bool Visible() const = 0;
  // The native window (HWND on Windows, QWidget* with Qt); null without a window system.
  virtual runtime::TNativeWindow NativeHandle() const = 0;
};

}  // namespace ui
