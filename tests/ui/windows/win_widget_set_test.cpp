// The Win32 widget set against real windows under Wine: the widget-set contract, with what the
// portable controls push read back from the windows and the messages a user's actions produce
// (clicks, keys, sizing, closing) sent to them; then what only Win32 has (the message font, the
// stacking of child windows, activation messages).
#include "ui/windows/win_widget_set.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "runtime/windows/wide_text.h"
#include "ui/contract/widget_set_contract.h"
#include "ui/windows/win_peer.h"

namespace {

using ui_contract::TColour;
using ui_contract::TPlace;

HWND WindowOf(const ui::TForm& form) {
  return form.WindowHandle();
}

HWND HandleOf(const ui::TControl& control) {
  auto* peer = dynamic_cast<ui::IWinPeer*>(control.Peer());
  return peer != nullptr ? peer->Handle() : nullptr;
}

TPlace ToPlace(const RECT& r) {
  return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

std::string WindowText(HWND wnd) {
  wchar_t buffer[256] = {};
  GetWindowTextW(wnd, buffer, 256);
  return runtime::Utf16ToUtf8(buffer);
}

class TWinTarget final : public ui_contract::TWidgetSetTarget {
 public:
  ui::IWidgetSet& WidgetSet() override { return widgets_; }
  ui::TWinWidgetSet& WinWidgetSet() { return widgets_; }

  bool WaitUntilShown(ui::TForm& form) override {
    Pump();
    return IsWindowVisible(WindowOf(form)) != FALSE;
  }
  // SetFocus works on any window of the calling thread's own queue, active or not.
  bool TakeKeyboardFocus(ui::TForm& form) override { return IsWindow(WindowOf(form)) != FALSE; }

  std::string Caption(const ui::TForm& form) override { return WindowText(WindowOf(form)); }
  TPlace ClientRect(const ui::TForm& form) override {
    RECT rect{};
    GetClientRect(WindowOf(form), &rect);
    return ToPlace(rect);
  }
  // The frame included.
  int FrameCentreX(const ui::TForm& form) override {
    RECT frame{};
    GetWindowRect(WindowOf(form), &frame);
    return (frame.left + frame.right) / 2;
  }
  // The virtual screen's.
  int DesktopCentreX() override {
    return GetSystemMetrics(SM_XVIRTUALSCREEN) + GetSystemMetrics(SM_CXVIRTUALSCREEN) / 2;
  }
  bool Visible(const ui::TForm& form) override { return IsWindowVisible(WindowOf(form)) != FALSE; }
  bool Exists(const ui::TForm& form) override { return IsWindow(WindowOf(form)) != FALSE; }
  void ResizeClient(ui::TForm& form, int width, int height) override {
    const HWND window = WindowOf(form);
    RECT frame{0, 0, width, height};
    AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongW(window, GWL_EXSTYLE)));
    SetWindowPos(window, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOMOVE | SWP_NOZORDER);
  }
  void Close(ui::TForm& form) override { SendMessageW(WindowOf(form), WM_CLOSE, 0, 0); }

  // The window's rectangle in its parent's client coordinates.
  TPlace PlaceOf(const ui::TControl& control) override {
    const HWND wnd = HandleOf(control);
    RECT rect{};
    GetWindowRect(wnd, &rect);
    MapWindowPoints(nullptr, GetParent(wnd), reinterpret_cast<POINT*>(&rect), 2);
    return ToPlace(rect);
  }
  std::string TextOf(const ui::TControl& control) override { return WindowText(HandleOf(control)); }
  bool Enabled(const ui::TControl& control) override {
    return IsWindowEnabled(HandleOf(control)) != FALSE;
  }
  bool Focused(const ui::TControl& control) override { return GetFocus() == HandleOf(control); }
  int ItemCount(const ui::TComboBox& combo_box) override {
    return static_cast<int>(SendMessageW(HandleOf(combo_box), CB_GETCOUNT, 0, 0));
  }
  int ItemIndex(const ui::TComboBox& combo_box) override {
    const LRESULT index = SendMessageW(HandleOf(combo_box), CB_GETCURSEL, 0, 0);
    return index == CB_ERR ? -1 : static_cast<int>(index);
  }
  // In the font the window draws its text with.
  int TextWidth(const ui::TLabel& label) override {
    const HWND wnd = HandleOf(label);
    wchar_t buffer[256] = {};
    const int length = GetWindowTextW(wnd, buffer, 256);
    HDC dc = GetDC(wnd);
    HGDIOBJ previous =
        SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(wnd, WM_GETFONT, 0, 0)));
    SIZE size{};
    GetTextExtentPoint32W(dc, buffer, length, &size);
    SelectObject(dc, previous);
    ReleaseDC(wnd, dc);
    return size.cx;
  }

  void Click(const ui::TButton& button) override { SendMessageW(HandleOf(button), BM_CLICK, 0, 0); }
  void PressDown(const ui::TComboBox& combo_box) override {
    SendMessageW(HandleOf(combo_box), WM_KEYDOWN, VK_DOWN, 0);
  }
  void Type(const ui::TEdit& edit, const std::string& text) override {
    for (wchar_t ch : runtime::Utf8ToUtf16(text))
      SendMessageW(HandleOf(edit), WM_CHAR, ch, 0);
  }
  void PressTab(bool forward) override {
    BYTE keys[256] = {};
    if (!forward) {
      GetKeyboardState(keys);
      keys[VK_SHIFT] = 0x80;
      SetKeyboardState(keys);
    }
    SendMessageW(GetFocus(), WM_KEYDOWN, VK_TAB, 0);
    if (!forward) {
      keys[VK_SHIFT] = 0;
      SetKeyboardState(keys);
    }
  }
  void PressKey(bool enter) override {
    const WPARAM key = enter ? VK_RETURN : VK_SPACE;
    HWND focus = GetFocus();
    SendMessageW(focus, WM_KEYDOWN, key, 1);
    SendMessageW(focus, WM_CHAR, enter ? L'\r' : L' ', 1);
    SendMessageW(focus, WM_KEYUP, key, 0xC0000001);
  }

  // Whatever the showing left to paint is painted first, so that a pending update afterwards
  // comes from the change.
  void WatchPaints(const ui::TImage& image) override { UpdateWindow(HandleOf(image)); }
  // The change marked the window for painting; the paint happens when the window asks.
  bool RepaintRequested(const ui::TImage& image) override {
    RECT update{};
    return GetUpdateRect(HandleOf(image), &update, FALSE) != FALSE;
  }
  TColour PaintedPixel(const ui::TImage& image, int x, int y) override {
    const HWND wnd = HandleOf(image);
    UpdateWindow(wnd);
    HDC dc = GetDC(wnd);
    const COLORREF colour = GetPixel(dc, x, y);
    ReleaseDC(wnd, dc);
    return {GetRValue(colour), GetGValue(colour), GetBValue(colour)};
  }

  // Handles what the calls so far posted to this thread's windows.
  static void Pump() {
    MSG msg{};
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }

 private:
  ui::TWinWidgetSet widgets_;
};

}  // namespace

WIDGET_SET_CONTRACT_INSTANTIATE(
    Win32, [] { return std::make_unique<TWinTarget>(); }, 1,
    "Picture saved as: C:\\Quorve\\Database\\images\\Cust.bmp");

namespace {

// What only the Win32 windows have, on the contract's form.
class WinWidgetSetTest : public ui_contract::TWidgetSetFixture {
 protected:
  void SetUp() override {
    auto target = std::make_unique<TWinTarget>();
    target_ = target.get();
    SetUpWith(std::move(target));
  }

  TWinTarget* target_ = nullptr;  // not owning: the fixture owns the target
};

TEST_F(WinWidgetSetTest, EveryControlUsesTheMessageFontAndLaterControlsLieAbove) {
  EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(HandleOf(*Form().Start), WM_GETFONT, 0, 0)),
            target_->WinWidgetSet().Font());
  // Later controls lie above earlier ones: the panel above the image.
  EXPECT_EQ(GetWindow(WindowOf(Form()), GW_CHILD), HandleOf(*Form().Layout1));
}

TEST_F(WinWidgetSetTest, AMoveToADisplayOfAnotherScaleLaysTheWindowOutAgainAtIt) {
  HWND window = WindowOf(Form());
  const float width = Form().ClientWidth();
  const float height = Form().ClientHeight();
  // The system's message for a move to a display at 150 %, with its suggested frame.
  RECT suggested{40, 30, 0, 0};
  RECT client{0, 0, static_cast<LONG>(width * 1.5f), static_cast<LONG>(height * 1.5f)};
  AdjustWindowRectEx(&client, static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE)), FALSE,
                     static_cast<DWORD>(GetWindowLongPtrW(window, GWL_EXSTYLE)));
  suggested.right = suggested.left + (client.right - client.left) + 10;
  suggested.bottom = suggested.top + (client.bottom - client.top) + 10;
  SendMessageW(window, WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
  // The suggested rectangle is taken.
  RECT frame{};
  GetWindowRect(window, &frame);
  EXPECT_EQ(frame.left, suggested.left);
  EXPECT_EQ(frame.top, suggested.top);
  EXPECT_EQ(frame.right, suggested.right);
  EXPECT_EQ(frame.bottom, suggested.bottom);
  // The controls lie at 1.5 times their logical places, in the font for 144 DPI; the form's
  // logical client size is the window's at that scale.
  RECT now{};
  GetClientRect(window, &now);
  EXPECT_NEAR(Form().ClientWidth(), static_cast<float>(now.right) / 1.5f, 0.01f);
  EXPECT_NEAR(Form().ClientHeight(), static_cast<float>(now.bottom) / 1.5f, 0.01f);
  EXPECT_EQ(Target().PlaceOf(*Form().Start), (TPlace{84, 24, 120, 33}));
  EXPECT_EQ(Target().PlaceOf(*Form().Layout1).height, 192);
  HFONT font = target_->WinWidgetSet().FontForDpi(144);
  EXPECT_NE(font, target_->WinWidgetSet().FontForDpi(96));
  EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(HandleOf(*Form().Start), WM_GETFONT, 0, 0)), font);
  EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(HandleOf(*Form().Label3), WM_GETFONT, 0, 0)),
            font);
  EXPECT_FLOAT_EQ(Form().Image1->SceneScale(), 1.5f);
}

TEST_F(WinWidgetSetTest, TabFollowsTheFormsOrderAndFocusSurvivesDeactivation) {
  ASSERT_NO_FATAL_FAILURE(TabThroughTheFormsOrder());

  // Another window active, then this one again: the handler runs, the focus is where it was.
  // (Counted around each message: the system's own focus events may come in between.)
  const HWND window = WindowOf(Form());
  SendMessageW(window, WM_ACTIVATE, WA_INACTIVE, 0);
  SetFocus(nullptr);
  int before = Form().activations;
  SendMessageW(window, WM_ACTIVATE, WA_ACTIVE, 0);
  EXPECT_EQ(Form().activations, before + 1);
  EXPECT_EQ(GetFocus(), HandleOf(*Form().Edit1));
  // An activation while minimised runs nothing.
  SendMessageW(window, WM_ACTIVATE, WA_INACTIVE, 0);
  before = Form().activations;
  SendMessageW(window, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, 1), 0);
  EXPECT_EQ(Form().activations, before);
}

}  // namespace
