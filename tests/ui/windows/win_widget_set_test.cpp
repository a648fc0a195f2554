// The Win32 widget set against real windows under Wine: the widget-set contract, with what the
// portable controls push read back from the windows and the messages a user's actions produce
// (clicks, keys, sizing, closing) sent to them; then what only Win32 has (the message font, the
// stacking of child windows, activation messages).
#include "ui/windows/win_widget_set.h"

#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cwchar>
#include <memory>
#include <string>
#include <vector>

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

std::wstring WideWindowText(HWND wnd) {
  std::wstring text(static_cast<std::size_t>(std::max(GetWindowTextLengthW(wnd), 0)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(
      std::max(GetWindowTextW(wnd, text.data(), static_cast<int>(text.size())), 0)));
  return text;
}

std::string WindowText(HWND wnd) {
  return runtime::Utf16ToUtf8(WideWindowText(wnd));
}

// The client area of `wnd` as the window paints it (WM_PRINTCLIENT into a 32-bit picture).
std::vector<std::uint32_t> PaintedClient(HWND wnd) {
  RECT client{};
  GetClientRect(wnd, &client);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = client.right;
  info.bmiHeader.biHeight = -client.bottom;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  std::vector<std::uint32_t> pixels;
  if (bitmap != nullptr) {
    HGDIOBJ previous = SelectObject(dc, bitmap);
    SendMessageW(wnd, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT | PRF_ERASEBKGND);
    GdiFlush();
    const auto* first = static_cast<const std::uint32_t*>(bits);
    pixels.assign(first, first + static_cast<std::size_t>(client.right) * client.bottom);
    SelectObject(dc, previous);
    DeleteObject(bitmap);
  }
  DeleteDC(dc);
  return pixels;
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
    const std::wstring text = WideWindowText(wnd);
    HDC dc = GetDC(wnd);
    HGDIOBJ previous =
        SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(wnd, WM_GETFONT, 0, 0)));
    SIZE size{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    SelectObject(dc, previous);
    ReleaseDC(wnd, dc);
    return size.cx;
  }

  std::string ToolTip(const ui::TControl& control) override {
    // The tool tip windows of this thread that hold a tool for the control's window.
    struct TSearch {
      HWND tool;
      std::wstring text;
    } search{HandleOf(control), {}};
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND wnd, LPARAM lparam) -> BOOL {
          auto& s = *reinterpret_cast<TSearch*>(lparam);
          wchar_t name[64] = {};
          GetClassNameW(wnd, name, 64);
          if (std::wstring(name) != TOOLTIPS_CLASSW)
            return TRUE;
          std::wstring buffer(1024, L'\0');
          TOOLINFOW tool{};
          tool.cbSize = TTTOOLINFOW_V2_SIZE;
          tool.uFlags = TTF_IDISHWND;
          tool.hwnd = GetParent(s.tool);
          tool.uId = reinterpret_cast<UINT_PTR>(s.tool);
          tool.lpszText = buffer.data();
          if (SendMessageW(wnd, TTM_GETTEXTW, buffer.size(), reinterpret_cast<LPARAM>(&tool)) ==
                  0 &&
              buffer[0] != L'\0') {
            s.text = buffer.c_str();
            return FALSE;
          }
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return runtime::Utf16ToUtf8(search.text);
  }
  // Against a static window of the same kind, size and font that is given the text as the
  // system shortens it (DrawTextW's DT_PATH_ELLIPSIS) and draws it whole.
  bool DrawsShortened(const ui::TLabel& label) override {
    const HWND wnd = HandleOf(label);
    Pump();
    RECT client{};
    GetClientRect(wnd, &client);
    const std::wstring text = WideWindowText(wnd);
    std::wstring shortened = text + std::wstring(8, L'\0');  // room for the ellipsis
    auto* font = reinterpret_cast<HFONT>(SendMessageW(wnd, WM_GETFONT, 0, 0));
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ previous = SelectObject(dc, font);
    RECT room = client;
    DrawTextW(dc, shortened.data(), static_cast<int>(text.size()), &room,
              DT_SINGLELINE | DT_NOPREFIX | DT_PATH_ELLIPSIS | DT_MODIFYSTRING);
    SIZE size{};
    shortened.resize(std::wcslen(shortened.c_str()));
    GetTextExtentPoint32W(dc, shortened.c_str(), static_cast<int>(shortened.size()), &size);
    SelectObject(dc, previous);
    DeleteDC(dc);
    if (shortened == text || size.cx > client.right)
      return false;
    const TPlace place = PlaceOf(label);
    HWND reference =
        CreateWindowExW(0, L"STATIC", shortened.c_str(), WS_CHILD | SS_LEFTNOWORDWRAP | SS_NOPREFIX,
                        place.left, place.top, place.width, place.height, GetParent(wnd), nullptr,
                        GetModuleHandleW(nullptr), nullptr);
    SendMessageW(reference, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    const bool same = PaintedClient(wnd) == PaintedClient(reference);
    DestroyWindow(reference);
    return same;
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

TEST_F(WinWidgetSetTest, ALabelsRegionFollowsEachNewTextOfTheShownWindow) {
  // The auto-sized result line through texts of other widths, the window shown: the region
  // keeps the whole width of the text and the rows of one line each time.
  const HWND label = HandleOf(*Form().Label3);
  for (const char* text : {"Picture saved as: C:\\Quorve\\Database\\images\\Smith.bmp", "", "Saved",
                           "Picture saved as: C:\\a\\much\\longer\\folder\\name.bmp"}) {
    SCOPED_TRACE(text);
    Form().Label3->SetText(text);
    TWinTarget::Pump();
    RECT client{};
    GetClientRect(label, &client);
    RECT box{};
    ASSERT_NE(GetWindowRgnBox(label, &box), ERROR);
    EXPECT_GE(box.right, client.right) << "the text's end is cut off";
    EXPECT_LE(box.bottom, client.bottom);
    if (client.right > 0) {  // an empty text has an empty box
      EXPECT_GT(box.bottom, 0);
      EXPECT_EQ(Target().TextWidth(*Form().Label3), client.right);
    }
  }
}

}  // namespace
