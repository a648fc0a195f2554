#pragma once

#include <memory>
#include <string>

#include "imaging/control/rect_f.h"

namespace ui {

class IControlPeer;
class IComboBoxPeer;
class IFormPeer;
class IImagePeer;
class ITextPeer;
class TButton;
class TComboBox;
class TEdit;
class TForm;
class TImage;
class TLabel;
class TLayout;

// The factory of native sides of one target: Qt widgets (ui/qt), Win32 controls
// (ui/windows), or the headless peers that the window logic's tests drive (tests/ui/support).
// A peer keeps a borrowed reference to its control and is destroyed before it. `parent` is a
// peer this same widget set made. Main thread only.
class IWidgetSet {
 public:
  virtual ~IWidgetSet() = default;

  virtual std::unique_ptr<IFormPeer> CreateFormPeer(TForm& form) = 0;
  virtual std::unique_ptr<IControlPeer> CreateLayoutPeer(TLayout& layout, IControlPeer& parent) = 0;
  virtual std::unique_ptr<ITextPeer> CreateButtonPeer(TButton& button, IControlPeer& parent) = 0;
  virtual std::unique_ptr<IComboBoxPeer> CreateComboBoxPeer(TComboBox& combo_box,
                                                            IControlPeer& parent) = 0;
  virtual std::unique_ptr<ITextPeer> CreateEditPeer(TEdit& edit, IControlPeer& parent) = 0;
  virtual std::unique_ptr<ITextPeer> CreateLabelPeer(TLabel& label, IControlPeer& parent) = 0;
  virtual std::unique_ptr<IImagePeer> CreateImagePeer(TImage& image, IControlPeer& parent) = 0;

  // The desktop: the rectangle that spans all displays, in logical pixels.
  virtual imaging::TRectF DesktopRect() = 0;
  // The part of the primary display that windows may take (without task bars and panels), in
  // logical pixels.
  virtual imaging::TRectF WorkAreaRect() = 0;
  // The size a one-line label needs for `text` in the target's label font.
  virtual imaging::TPointF MeasureLabelText(const std::string& text) = 0;
};

// The widget set in use: the target's own unless a test installed another.
IWidgetSet& WidgetSet();
// Installs `widget_set` (not owning; null restores the target's own) and returns the previous.
IWidgetSet* SetWidgetSet(IWidgetSet* widget_set);
// The target's own widget set (ui/qt or ui/windows); lives for the whole process.
IWidgetSet& PlatformWidgetSet();

}  // namespace ui
