#include "ui/windows/win_widget_set.h"

#include <commctrl.h>

#include "runtime/windows/wide_text.h"
#include "ui/windows/win_control_peer.h"
#include "ui/windows/win_form_peer.h"

namespace ui {

TWinWidgetSet::TWinWidgetSet() {
  INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof(metrics);
  if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0))
    font_ = CreateFontIndirectW(&metrics.lfMessageFont);
  if (font_ == nullptr)
    font_ = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

TWinWidgetSet::~TWinWidgetSet() {
  if (font_ != nullptr && font_ != GetStockObject(DEFAULT_GUI_FONT))
    DeleteObject(font_);
}

std::unique_ptr<IFormPeer> TWinWidgetSet::CreateFormPeer(TForm& form) {
  return MakeWinFormPeer(form);
}

std::unique_ptr<IControlPeer> TWinWidgetSet::CreateLayoutPeer(TLayout& layout,
                                                              IControlPeer& parent) {
  return MakeWinLayoutPeer(layout, parent);
}

std::unique_ptr<ITextPeer> TWinWidgetSet::CreateButtonPeer(TButton& button, IControlPeer& parent) {
  return MakeWinButtonPeer(button, parent, font_);
}

std::unique_ptr<IComboBoxPeer> TWinWidgetSet::CreateComboBoxPeer(TComboBox& combo_box,
                                                                 IControlPeer& parent) {
  return MakeWinComboBoxPeer(combo_box, parent, font_);
}

std::unique_ptr<ITextPeer> TWinWidgetSet::CreateEditPeer(TEdit& edit, IControlPeer& parent) {
  return MakeWinEditPeer(edit, parent, font_);
}

std::unique_ptr<ITextPeer> TWinWidgetSet::CreateLabelPeer(TLabel& label, IControlPeer& parent) {
  return MakeWinLabelPeer(label, parent, font_);
}

std::unique_ptr<IImagePeer> TWinWidgetSet::CreateImagePeer(TImage& image, IControlPeer& parent) {
  return MakeWinImagePeer(image, parent);
}

imaging::TRectF TWinWidgetSet::DesktopRect() {
  const int left = GetSystemMetrics(SM_XVIRTUALSCREEN);
  const int top = GetSystemMetrics(SM_YVIRTUALSCREEN);
  return {static_cast<float>(left), static_cast<float>(top),
          static_cast<float>(left + GetSystemMetrics(SM_CXVIRTUALSCREEN)),
          static_cast<float>(top + GetSystemMetrics(SM_CYVIRTUALSCREEN))};
}

imaging::TRectF TWinWidgetSet::WorkAreaRect() {
  RECT work{};
  if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0))
    return {};
  return {static_cast<float>(work.left), static_cast<float>(work.top),
          static_cast<float>(work.right), static_cast<float>(work.bottom)};
}

imaging::TPointF TWinWidgetSet::MeasureLabelText(const std::string& text) {
  const std::wstring wide = runtime::Utf8ToUtf16(text);
  HDC dc = GetDC(nullptr);
  HGDIOBJ previous = SelectObject(dc, font_);
  SIZE size{};
  GetTextExtentPoint32W(dc, wide.c_str(), static_cast<int>(wide.size()), &size);
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  SelectObject(dc, previous);
  ReleaseDC(nullptr, dc);
  // An empty text still has the height of one line.
  return {static_cast<float>(size.cx), static_cast<float>(metrics.tmHeight)};
}

IWidgetSet& PlatformWidgetSet() {
  static TWinWidgetSet widget_set;
  return widget_set;
}

}  // namespace ui
