#pragma once

#include <windows.h>

#include <map>
#include <memory>
#include <string>

#include "ui/peers/widget_set.h"

namespace ui {

// The Windows widget set: native Win32 controls (BUTTON, COMBOBOX as a drop-down list, EDIT,
// STATIC) and two window classes of its own, the top-level form window and a plain panel, plus
// a child window that paints the image through a GDI canvas. All use the system's message font
// at their window's DPI; with the program's manifest the controls are the themed common
// controls 6. The program is per-monitor DPI aware: one logical pixel is DPI / 96 device pixels
// of the window (ui/windows/win_dpi.h), and a window moved to a display of another scale is
// laid out again at that scale. Positions on the desktop are logical pixels at the primary
// display's DPI. Every window
// procedure runs inside the runtime's callback guard, so no exception unwinds through the
// system's frames. Main thread only.
class TWinWidgetSet final : public IWidgetSet {
 public:
  TWinWidgetSet();
  TWinWidgetSet(const TWinWidgetSet&) = delete;
  TWinWidgetSet& operator=(const TWinWidgetSet&) = delete;
  ~TWinWidgetSet() override;

  std::unique_ptr<IFormPeer> CreateFormPeer(TForm& form) override;
  std::unique_ptr<IControlPeer> CreateLayoutPeer(TLayout& layout, IControlPeer& parent) override;
  std::unique_ptr<ITextPeer> CreateButtonPeer(TButton& button, IControlPeer& parent) override;
  std::unique_ptr<IComboBoxPeer> CreateComboBoxPeer(TComboBox& combo_box,
                                                    IControlPeer& parent) override;
  std::unique_ptr<ITextPeer> CreateEditPeer(TEdit& edit, IControlPeer& parent) override;
  std::unique_ptr<ITextPeer> CreateLabelPeer(TLabel& label, IControlPeer& parent) override;
  std::unique_ptr<IImagePeer> CreateImagePeer(TImage& image, IControlPeer& parent) override;
  // The virtual screen: the rectangle that spans all displays.
  imaging::TRectF DesktopRect() override;
  // SPI_GETWORKAREA: the primary display without the task bar.
  imaging::TRectF WorkAreaRect() override;
  // GetTextExtentPoint32W in the message font.
  imaging::TPointF MeasureLabelText(const std::string& text) override;

  // The font the controls get at the primary display's DPI (owned).
  HFONT Font() { return FontForDpi(SystemDpiOfDesktop()); }
  // The message font at `dpi`, made on first use (owned, kept while the widget set lives).
  HFONT FontForDpi(UINT dpi);

 private:
  static UINT SystemDpiOfDesktop();

  std::map<UINT, HFONT> fonts_;
};

}  // namespace ui
