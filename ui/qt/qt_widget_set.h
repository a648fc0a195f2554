#pragma once

#include <memory>
#include <string>

#include "ui/peers/widget_set.h"

namespace ui {

// The Linux widget set: Qt Widgets. A form is a top-level QWidget, a layout a plain child
// QWidget, then QPushButton, QComboBox, QLineEdit, QLabel and a QWidget that paints the image
// through a QPainter canvas. Logical pixels are Qt's device-independent pixels. Every Qt
// callback reports to the portable control inside the runtime's Qt callback guard, so no
// exception passes through Qt. Needs the Qt platform's QApplication; main thread only.
class TQtWidgetSet final : public IWidgetSet {
 public:
  std::unique_ptr<IFormPeer> CreateFormPeer(TForm& form) override;
  std::unique_ptr<IControlPeer> CreateLayoutPeer(TLayout& layout, IControlPeer& parent) override;
  std::unique_ptr<ITextPeer> CreateButtonPeer(TButton& button, IControlPeer& parent) override;
  std::unique_ptr<IComboBoxPeer> CreateComboBoxPeer(TComboBox& combo_box,
                                                    IControlPeer& parent) override;
  std::unique_ptr<ITextPeer> CreateEditPeer(TEdit& edit, IControlPeer& parent) override;
  std::unique_ptr<ITextPeer> CreateLabelPeer(TLabel& label, IControlPeer& parent) override;
  std::unique_ptr<IImagePeer> CreateImagePeer(TImage& image, IControlPeer& parent) override;
  // The virtual desktop of the primary screen (all displays); empty without a screen.
  imaging::TRectF DesktopRect() override;
  // The primary screen's available geometry.
  imaging::TRectF WorkAreaRect() override;
  // QLabel's font, one line.
  imaging::TPointF MeasureLabelText(const std::string& text) override;
};

}  // namespace ui
