#include "ui/windows/win_control_peer.h"

#include <commctrl.h>

#include <cmath>
#include <string>

#include "imaging/control/windows/gdi_canvas.h"
#include "runtime/callback_guard.h"
#include "runtime/exception.h"
#include "runtime/text.h"
#include "runtime/windows/wide_text.h"
#include "ui/controls/button.h"
#include "ui/controls/combo_box.h"
#include "ui/controls/edit.h"
#include "ui/controls/image.h"
#include "ui/controls/label.h"
#include "ui/controls/layout.h"
#include "ui/forms/form.h"
#include "ui/windows/win_dpi.h"
#include "ui/windows/win_peer.h"

namespace ui {

namespace {

constexpr UINT_PTR kTabSubclassId = 1;
// A drop-down list's window height includes its opened list; the closed field is the
// control's height.
constexpr int kDroppedListHeight = 200;

int Pixels(float logical) {
  return static_cast<int>(std::lround(logical));
}

std::string WindowText(HWND wnd) {
  const int length = GetWindowTextLengthW(wnd);
  std::wstring text(static_cast<std::size_t>(std::max(length, 0)) + 1, L'\0');
  const int copied = GetWindowTextW(wnd, text.data(), static_cast<int>(text.size()));
  text.resize(static_cast<std::size_t>(std::max(copied, 0)));
  return runtime::Utf16ToUtf8(text);
}

// Tab and Shift+Tab inside a control move the focus through the form's order; there is no dialog
// manager in the main loop to do it.
LRESULT CALLBACK TabSubclassProc(HWND wnd, UINT msg, WPARAM wparam, LPARAM lparam, UINT_PTR /*id*/,
                                 DWORD_PTR ref) {
  if (msg == WM_KEYDOWN && wparam == VK_TAB) {
    auto* control = reinterpret_cast<TControl*>(ref);
    runtime::GuardCallback(runtime::TCallbackSender::Exception, [&] {
      if (TForm* form = control->ParentForm())
        form->PeerTabPressed((GetKeyState(VK_SHIFT) & 0x8000) == 0);
    });
    return 0;
  }
  if (msg == WM_CHAR && wparam == L'\t')
    return 0;  // no beep for the tab character
  // Enter presses a focused button as Space does; without a dialog manager nothing else would.
  if (wparam == VK_RETURN && (msg == WM_KEYDOWN || msg == WM_CHAR) &&
      dynamic_cast<TButton*>(reinterpret_cast<TControl*>(ref)) != nullptr) {
    if (msg == WM_KEYDOWN && (lparam & 0x40000000) == 0)  // not the key's repeats
      SendMessageW(wnd, BM_CLICK, 0, 0);
    return 0;
  }
  return DefSubclassProc(wnd, msg, wparam, lparam);
}

// A child window of `I`'s kind inside the parent's window.
template <class I>
class TWinPeerOf : public I, public IWinPeer {
 public:
  // `extra_height`: logical pixels the window reaches below the control's bounds.
  TWinPeerOf(TControl& control, IControlPeer& parent, const wchar_t* window_class, DWORD style,
             DWORD ex_style, HFONT font, int extra_height = 0)
      : extra_height_(extra_height) {
    // Made at its place already: under Wine each later move of a child costs about what its
    // creation does (and a drop-down list moves its list's own window with it).
    HWND parent_handle = ParentHandle(parent);
    place_ = DevicePlace(control.BoundsRect(), WindowScale(parent_handle));
    handle_ = CreateWindowExW(ex_style, window_class, L"",
                              WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | style, place_.left,
                              place_.top, place_.right - place_.left, place_.bottom - place_.top,
                              parent_handle, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (handle_ == nullptr) {
      throw runtime::EOSError(runtime::Format("CreateWindowExW(%s) failed (system error %lu)",
                                              runtime::Utf16ToUtf8(window_class).c_str(),
                                              static_cast<unsigned long>(GetLastError())));
    }
    SetWindowLongPtrW(handle_, GWLP_USERDATA,
                      reinterpret_cast<LONG_PTR>(static_cast<IWinPeer*>(this)));
    if (font != nullptr)
      SendMessageW(handle_, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    // Later controls are drawn above earlier ones; the system puts a new child at the bottom.
    SetWindowPos(handle_, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    if (control.CanFocus()) {
      SetWindowSubclass(handle_, &TabSubclassProc, kTabSubclassId,
                        reinterpret_cast<DWORD_PTR>(&control));
      subclassed_ = true;
    }
  }
  TWinPeerOf(const TWinPeerOf&) = delete;
  TWinPeerOf& operator=(const TWinPeerOf&) = delete;
  ~TWinPeerOf() override {
    if (subclassed_)
      RemoveWindowSubclass(handle_, &TabSubclassProc, kTabSubclassId);
    SetWindowLongPtrW(handle_, GWLP_USERDATA, 0);
    DestroyWindow(handle_);
  }

  HWND Handle() const override { return handle_; }

  void SetBounds(const imaging::TRectF& bounds) override {
    const RECT place = DevicePlace(bounds, WindowScale(handle_));
    if (EqualRect(&place, &place_) != FALSE)
      return;
    place_ = place;
    // What the move uncovers is erased with the next paint, not at once: a visible window's
    // change of several controls (the activation's texts) is then painted once.
    ::SetWindowPos(handle_, nullptr, place.left, place.top, place.right - place.left,
                   place.bottom - place.top, SWP_NOZORDER | SWP_NOACTIVATE | SWP_DEFERERASE);
  }
  void SetEnabled(bool enabled) override { EnableWindow(handle_, enabled ? TRUE : FALSE); }
  void SetFocus() override { ::SetFocus(handle_); }
  bool HasFocus() const override { return GetFocus() == handle_; }

 protected:
  void SetNativeText(const std::string& text) {
    SetWindowTextW(handle_, runtime::Utf8ToUtf16(text).c_str());
  }

 private:
  // The window's rectangle in its parent for `bounds` at scale `s`: edges at the window's
  // scale, so that neighbours stay neighbours.
  RECT DevicePlace(const imaging::TRectF& bounds, float s) const {
    const int bottom = Pixels(bounds.Bottom * s) + Pixels(static_cast<float>(extra_height_) * s);
    return {Pixels(bounds.Left * s), Pixels(bounds.Top * s), Pixels(bounds.Right * s), bottom};
  }

  int extra_height_;
  RECT place_{};  // where this peer last put the window (the system may size it since)
  HWND handle_ = nullptr;
  bool subclassed_ = false;
};

// The procedure of the widget set's own child windows (panel, image): notifications of the
// children go to their peers; the image paints.
LRESULT CALLBACK OwnChildProc(HWND wnd, UINT msg, WPARAM wparam, LPARAM lparam);

class TWinLayoutPeer final : public TWinPeerOf<IControlPeer> {
 public:
  TWinLayoutPeer(TLayout& layout, IControlPeer& parent)
      : TWinPeerOf(layout, parent, RegisterPeerClass(L"TLayoutWin", &OwnChildProc), WS_CLIPCHILDREN,
                   WS_EX_CONTROLPARENT, nullptr) {}
};

// The image paints in logical pixels: the device context maps them to the window's DPI.
void MapLogicalPixels(HDC dc) {
  const auto dpi = static_cast<int>(WindowDpi(WindowFromDC(dc)));
  if (dpi == static_cast<int>(kDefaultDpi))
    return;
  SetMapMode(dc, MM_ANISOTROPIC);
  SetWindowExtEx(dc, static_cast<int>(kDefaultDpi), static_cast<int>(kDefaultDpi), nullptr);
  SetViewportExtEx(dc, dpi, dpi, nullptr);
}

class TWinImagePeer final : public TWinPeerOf<IImagePeer> {
 public:
  TWinImagePeer(TImage& image, IControlPeer& parent)
      : TWinPeerOf(image, parent, RegisterPeerClass(L"TImageWin", &OwnChildProc), 0, 0, nullptr),
        image_(image) {}
  void Repaint() override { InvalidateRect(Handle(), nullptr, FALSE); }
  float SceneScale() const override { return WindowScale(Handle()); }

  void Paint() {
    PAINTSTRUCT paint{};
    HDC dc = BeginPaint(Handle(), &paint);
    struct TEnd {
      HWND wnd;
      PAINTSTRUCT& paint;
      ~TEnd() { EndPaint(wnd, &paint); }
    } end{Handle(), paint};
    // What the picture does not cover shows the window's face; an opaque picture is drawn
    // once, with nothing painted under it. The area to paint, in device pixels, is taken into
    // the mapped units (a unit more each way against rounding; the paint is clipped anyway).
    MapLogicalPixels(dc);
    RECT area = paint.rcPaint;
    DPtoLP(dc, reinterpret_cast<POINT*>(&area), 2);
    InflateRect(&area, 1, 1);
    imaging::TGdiCanvas canvas(dc);
    canvas.SetBackground(area, GetSysColorBrush(COLOR_BTNFACE));
    image_.PaintOn(canvas);
    canvas.FillBackground();
  }

 private:
  TImage& image_;  // not owning: the control owns its peer
};

LRESULT CALLBACK OwnChildProc(HWND wnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  LRESULT result = 0;
  bool handled = false;
  runtime::GuardCallback(runtime::TCallbackSender::Exception, [&] {
    switch (msg) {
      case WM_COMMAND:
        handled = RouteCommand(wparam, lparam);
        break;
      case WM_ERASEBKGND:
        if (dynamic_cast<TWinImagePeer*>(IWinPeer::FromHandle(wnd)) != nullptr) {
          result = 1;  // the paint fills the background itself, without flicker
          handled = true;
        }
        break;
      case WM_PAINT:
        if (auto* image = dynamic_cast<TWinImagePeer*>(IWinPeer::FromHandle(wnd))) {
          image->Paint();
          handled = true;
        }
        break;
      default:
        break;
    }
  });
  return handled ? result : DefWindowProcW(wnd, msg, wparam, lparam);
}

class TWinButtonPeer final : public TWinPeerOf<ITextPeer> {
 public:
  TWinButtonPeer(TButton& button, IControlPeer& parent, HFONT font)
      : TWinPeerOf(button, parent, L"BUTTON", BS_PUSHBUTTON | WS_TABSTOP, 0, font),
        button_(button) {}
  void SetText(const std::string& text) override { SetNativeText(text); }
  void Command(WORD code) override {
    if (code == BN_CLICKED)
      button_.PeerClicked();
  }

 private:
  TButton& button_;  // not owning
};

class TWinComboBoxPeer final : public TWinPeerOf<IComboBoxPeer> {
 public:
  TWinComboBoxPeer(TComboBox& combo_box, IControlPeer& parent, HFONT font)
      : TWinPeerOf(combo_box, parent, L"COMBOBOX", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 0,
                   font, kDroppedListHeight),
        combo_box_(combo_box) {}
  void SetBounds(const imaging::TRectF& bounds) override {
    TWinPeerOf::SetBounds(bounds);
    // The closed field takes the control's height (border and padding of 3 each side); set
    // again only when it changes, as the list's window moves with it.
    const float s = WindowScale(Handle());
    const int field = std::max(Pixels(bounds.Height() * s) - Pixels(6 * s), 1);
    if (field == field_)
      return;
    field_ = field;
    SendMessageW(Handle(), CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), field);
  }
  // CB_ADDSTRING and CB_SETCURSEL send no CBN_SELCHANGE: only the user's choice does.
  void AddItem(const std::string& text) override {
    SendMessageW(Handle(), CB_ADDSTRING, 0,
                 reinterpret_cast<LPARAM>(runtime::Utf8ToUtf16(text).c_str()));
  }
  void SetItemIndex(int index) override {
    SendMessageW(Handle(), CB_SETCURSEL, static_cast<WPARAM>(index), 0);
  }
  void Command(WORD code) override {
    if (code == CBN_SELCHANGE) {
      const auto index = static_cast<int>(SendMessageW(Handle(), CB_GETCURSEL, 0, 0));
      combo_box_.PeerItemChosen(index);
    }
  }

 private:
  TComboBox& combo_box_;  // not owning
  int field_ = -1;        // the closed field's height last set
};

class TWinEditPeer final : public TWinPeerOf<ITextPeer> {
 public:
  TWinEditPeer(TEdit& edit, IControlPeer& parent, HFONT font)
      : TWinPeerOf(edit, parent, L"EDIT", ES_AUTOHSCROLL | ES_LEFT | WS_TABSTOP, WS_EX_CLIENTEDGE,
                   font),
        edit_(edit) {}
  void SetText(const std::string& text) override {
    // EN_CHANGE follows WM_SETTEXT too; only the user's edits are reported.
    setting_text_ = true;
    SetNativeText(text);
    setting_text_ = false;
  }
  void Command(WORD code) override {
    if (code == EN_CHANGE && !setting_text_)
      edit_.PeerTextEdited(WindowText(Handle()));
  }

 private:
  TEdit& edit_;  // not owning
  bool setting_text_ = false;
};

// A one-line label draws a text wider than itself shortened in the middle of the path
// (SS_PATHELLIPSIS keeps the file name after the last separator; a name too long for that has
// the text's end shortened instead), and then offers the whole text as its tool tip; the window's
// own text stays whole. The tool tip window is made the first time a text does not fit and
// destroyed with the peer, before the label's window.
class TWinLabelPeer final : public TWinPeerOf<ITextPeer> {
 public:
  TWinLabelPeer(TLabel& label, IControlPeer& parent, HFONT font)
      : TWinPeerOf(
            label, parent, L"STATIC",
            SS_NOPREFIX |
                (label.WordWrap() ? SS_LEFT : SS_LEFTNOWORDWRAP | SS_ENDELLIPSIS | SS_NOTIFY),
            0, font),
        word_wrap_(label.WordWrap()) {}
  TWinLabelPeer(const TWinLabelPeer&) = delete;
  TWinLabelPeer& operator=(const TWinLabelPeer&) = delete;
  ~TWinLabelPeer() override {
    if (tool_tip_ != nullptr)
      DestroyWindow(tool_tip_);
  }
  // The label may paint at once while its text or size changes: with the end shortened, until
  // the path's shortening is known to suit the new text and size.
  void SetBounds(const imaging::TRectF& bounds) override {
    SetShortening(SS_ENDELLIPSIS);
    TWinPeerOf::SetBounds(bounds);
    ClipToText();
  }
  void SetText(const std::string& text) override {
    SetShortening(SS_ENDELLIPSIS);
    SetNativeText(text);
    ClipToText();
  }

 private:
  // A label box taller than its text would paint its face over what lies below the text (the
  // top edge of a list just under its caption): the window keeps only the rows of its text.
  // A one-line text wider than the window gets the tool tip.
  void ClipToText() {
    RECT client{};
    GetClientRect(Handle(), &client);
    const std::wstring text = runtime::Utf8ToUtf16(WindowText(Handle()));
    HDC dc = GetDC(Handle());
    // The font the label has now (the window's DPI may have changed it).
    auto* font = reinterpret_cast<HFONT>(SendMessageW(Handle(), WM_GETFONT, 0, 0));
    HGDIOBJ previous = font != nullptr ? SelectObject(dc, font) : nullptr;
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    RECT needed{0, 0, client.right, 0};
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &needed,
              DT_CALCRECT | DT_NOPREFIX | (word_wrap_ ? DT_WORDBREAK : DT_SINGLELINE));
    if (previous != nullptr)
      SelectObject(dc, previous);
    ReleaseDC(Handle(), dc);
    const int rows = std::min<int>(client.bottom, std::max<int>(needed.bottom, metrics.tmHeight));
    if (client.right != clip_.cx || rows != clip_.cy) {
      clip_ = {client.right, rows};
      // The system owns the region from here on. Set without its immediate redraw, which would
      // erase the label's neighbours at once: the label and what its old region covered are
      // painted with the window's next paint.
      SetWindowRgn(Handle(), CreateRectRgn(0, 0, client.right, rows), FALSE);
      if (IsWindowVisible(Handle()) != FALSE) {
        RECT area{};
        GetWindowRect(Handle(), &area);
        HWND parent = GetParent(Handle());
        MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&area), 2);
        RedrawWindow(parent, &area, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
      }
    }
    if (word_wrap_)
      return;
    const bool shortened = needed.right > client.right;
    if (shortened)
      ChooseShortening(text, font, client.right);
    OfferWholeText(text, shortened);
  }

  // The middle of the path is left out where the name after its last separator fits on its own;
  // otherwise the end of the text is. Wine's path shortening ends the process (a failed
  // assertion) for a text whose last part does not fit.
  void ChooseShortening(const std::wstring& text, HFONT font, int width) {
    const std::size_t separator = text.find_last_of(L"\\/");
    bool path = separator != std::wstring::npos;
    if (path) {
      const std::wstring last = L"...\\" + text.substr(separator + 1);
      HDC dc = GetDC(Handle());
      HGDIOBJ previous = font != nullptr ? SelectObject(dc, font) : nullptr;
      SIZE size{};
      GetTextExtentPoint32W(dc, last.c_str(), static_cast<int>(last.size()), &size);
      TEXTMETRICW metrics{};
      GetTextMetricsW(dc, &metrics);
      if (previous != nullptr)
        SelectObject(dc, previous);
      ReleaseDC(Handle(), dc);
      path = size.cx + metrics.tmAveCharWidth <= width;
    }
    SetShortening(path ? SS_PATHELLIPSIS : SS_ENDELLIPSIS);
  }

  void SetShortening(DWORD ellipsis) {
    if (word_wrap_)
      return;
    const auto style = static_cast<DWORD>(GetWindowLongPtrW(Handle(), GWL_STYLE));
    const DWORD wanted = (style & ~static_cast<DWORD>(SS_ELLIPSISMASK)) | ellipsis;
    if (wanted != style) {
      SetWindowLongPtrW(Handle(), GWL_STYLE, static_cast<LONG_PTR>(wanted));
      InvalidateRect(Handle(), nullptr, TRUE);
    }
  }

  void OfferWholeText(const std::wstring& text, bool shortened) {
    if (!shortened) {
      if (tool_added_)
        SendMessageW(tool_tip_, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&Tool(nullptr)));
      tool_added_ = false;
      return;
    }
    if (tool_tip_ == nullptr) {
      tool_tip_ = CreateWindowExW(
          WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP,
          CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
          GetAncestor(Handle(), GA_ROOT), nullptr, GetModuleHandleW(nullptr), nullptr);
      if (tool_tip_ == nullptr)
        return;  // the text is still drawn shortened; only the tip is missing
      // A path is one line: as wide as the desktop before the tip wraps it.
      SendMessageW(tool_tip_, TTM_SETMAXTIPWIDTH, 0, GetSystemMetrics(SM_CXVIRTUALSCREEN));
    }
    std::wstring tip = text;
    // A tool added once has its text updated (the system would add a second one).
    if (tool_added_) {
      SendMessageW(tool_tip_, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&Tool(tip.data())));
    } else {
      tool_added_ = SendMessageW(tool_tip_, TTM_ADDTOOLW, 0,
                                 reinterpret_cast<LPARAM>(&Tool(tip.data()))) != FALSE;
    }
  }

  // The tool of the label's whole window (the tip follows its mouse messages).
  TOOLINFOW& Tool(wchar_t* text) {
    tool_ = TOOLINFOW{};
    tool_.cbSize = TTTOOLINFOW_V2_SIZE;
    tool_.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool_.hwnd = GetParent(Handle());
    tool_.uId = reinterpret_cast<UINT_PTR>(Handle());
    tool_.lpszText = text;
    return tool_;
  }

  bool word_wrap_;
  HWND tool_tip_ = nullptr;  // owned, made on first need
  bool tool_added_ = false;  // the tip holds the label's tool
  TOOLINFOW tool_{};
  SIZE clip_{-1, -1};  // the region last set: its width and rows
};

}  // namespace

std::unique_ptr<IControlPeer> MakeWinLayoutPeer(TLayout& layout, IControlPeer& parent) {
  return std::make_unique<TWinLayoutPeer>(layout, parent);
}

std::unique_ptr<ITextPeer> MakeWinButtonPeer(TButton& button, IControlPeer& parent, HFONT font) {
  return std::make_unique<TWinButtonPeer>(button, parent, font);
}

std::unique_ptr<IComboBoxPeer> MakeWinComboBoxPeer(TComboBox& combo_box, IControlPeer& parent,
                                                   HFONT font) {
  return std::make_unique<TWinComboBoxPeer>(combo_box, parent, font);
}

std::unique_ptr<ITextPeer> MakeWinEditPeer(TEdit& edit, IControlPeer& parent, HFONT font) {
  return std::make_unique<TWinEditPeer>(edit, parent, font);
}

std::unique_ptr<ITextPeer> MakeWinLabelPeer(TLabel& label, IControlPeer& parent, HFONT font) {
  return std::make_unique<TWinLabelPeer>(label, parent, font);
}

std::unique_ptr<IImagePeer> MakeWinImagePeer(TImage& image, IControlPeer& parent) {
  return std::make_unique<TWinImagePeer>(image, parent);
}

}  // namespace ui
