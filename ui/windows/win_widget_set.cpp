#include "ui/windows/win_widget_set.h"

#include <commctrl.h>

#include <cmath>

#include "runtime/windows/wide_text.h"
#include "ui/windows/win_control_peer.h"
#include "ui/windows/win_dpi.h"
#include "ui/windows/win_form_peer.h"
#include "ui/windows/win_peer.h"

namespace ui {

TWinWidgetSet::TWinWidgetSet() {
  INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);
}

TWinWidgetSet::~TWinWidgetSet() {
  for (const auto& [dpi, font] : fonts_) {
    if (font != GetStockObject(DEFAULT_GUI_FONT))
      DeleteObject(font);
  }
}

UINT TWinWidgetSet::SystemDpiOfDesktop() {
  return SystemDpi();
}

HFONT TWinWidgetSet::FontForDpi(UINT dpi) {
  if (const auto found = fonts_.find(dpi); found != fonts_.end())
    return found->second;
  HFONT font = nullptr;
  LOGFONTW face{};
  if (MessageFontForDpi(face, dpi))
    font = CreateFontIndirectW(&face);
  if (font == nullptr)
    font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  fonts_.emplace(dpi, font);
  return font;
}

std::unique_ptr<IFormPeer> TWinWidgetSet::CreateFormPeer(TForm& form) {
  return MakeWinFormPeer(form, *this);
}

std::unique_ptr<IControlPeer> TWinWidgetSet::CreateLayoutPeer(TLayout& layout,
                                                              IControlPeer& parent) {
  return MakeWinLayoutPeer(layout, parent);
}

std::unique_ptr<ITextPeer> TWinWidgetSet::CreateButtonPeer(TButton& button, IControlPeer& parent) {
  return MakeWinButtonPeer(button, parent, FontForDpi(WindowDpi(ParentHandle(parent))));
}

std::unique_ptr<IComboBoxPeer> TWinWidgetSet::CreateComboBoxPeer(TComboBox& combo_box,
                                                                 IControlPeer& parent) {
  return MakeWinComboBoxPeer(combo_box, parent, FontForDpi(WindowDpi(ParentHandle(parent))));
}

std::unique_ptr<ITextPeer> TWinWidgetSet::CreateEditPeer(TEdit& edit, IControlPeer& parent) {
  return MakeWinEditPeer(edit, parent, FontForDpi(WindowDpi(ParentHandle(parent))));
}

std::unique_ptr<ITextPeer> TWinWidgetSet::CreateLabelPeer(TLabel& label, IControlPeer& parent) {
  return MakeWinLabelPeer(label, parent, FontForDpi(WindowDpi(ParentHandle(parent))));
}

std::unique_ptr<IImagePeer> TWinWidgetSet::CreateImagePeer(TImage& image, IControlPeer& parent) {
  return MakeWinImagePeer(image, parent);
}

namespace {

// A rectangle of the desktop in logical pixels at the primary display's DPI.
imaging::TRectF Logical(int left, int top, int right, int bottom) {
  const float s = static_cast<float>(SystemDpi()) / static_cast<float>(kDefaultDpi);
  return {static_cast<float>(left) / s, static_cast<float>(top) / s, static_cast<float>(right) / s,
          static_cast<float>(bottom) / s};
}

}  // namespace

imaging::TRectF TWinWidgetSet::DesktopRect() {
  const int left = GetSystemMetrics(SM_XVIRTUALSCREEN);
  const int top = GetSystemMetrics(SM_YVIRTUALSCREEN);
  return Logical(left, top, left + GetSystemMetrics(SM_CXVIRTUALSCREEN),
                 top + GetSystemMetrics(SM_CYVIRTUALSCREEN));
}

imaging::TRectF TWinWidgetSet::WorkAreaRect() {
  RECT work{};
  if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0))
    return {};
  return Logical(work.left, work.top, work.right, work.bottom);
}

imaging::TPointF TWinWidgetSet::MeasureLabelText(const std::string& text) {
  const std::wstring wide = runtime::Utf8ToUtf16(text);
  const UINT dpi = SystemDpi();
  HDC dc = GetDC(nullptr);
  HGDIOBJ previous = SelectObject(dc, FontForDpi(dpi));
  SIZE size{};
  GetTextExtentPoint32W(dc, wide.c_str(), static_cast<int>(wide.size()), &size);
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  SelectObject(dc, previous);
  ReleaseDC(nullptr, dc);
  // In logical pixels, rounded up so that the text fits at the device's size; an empty text
  // still has the height of one line.
  const float s = static_cast<float>(dpi) / static_cast<float>(kDefaultDpi);
  return {std::ceil(static_cast<float>(size.cx) / s),
          std::ceil(static_cast<float>(metrics.tmHeight) / s)};
}

IWidgetSet& PlatformWidgetSet() {
  static TWinWidgetSet widget_set;
  return widget_set;
}

}  // namespace ui
