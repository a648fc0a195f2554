#pragma once

#include "imaging/control/rect_f.h"

namespace imaging {

// What the image control needs from the window framework that hosts it: the scale of the
// scene (window) it lies on, its size, its opacity, and a way to ask for a repaint. The window
// framework implements it for the control it places in a window; tests use a small fake.
// Main thread only, like the control.
class IImageHost {
 public:
  virtual ~IImageHost() = default;

  // Device pixels per logical unit of the scene the control lies on; 1.0 when on none.
  virtual float SceneScale() const = 0;
  // The control's local rectangle size (width, height) in logical units.
  virtual TPointF LocalSize() const = 0;
  // The control's opacity multiplied by its parents' (0 to 1).
  virtual float AbsoluteOpacity() const = 0;
  // Marks the control's rectangle for redrawing at the window's next paint.
  virtual void Repaint() = 0;
  // True while a form designer shows the control.
  virtual bool IsDesignTime() const = 0;
};

}  // namespace imaging
