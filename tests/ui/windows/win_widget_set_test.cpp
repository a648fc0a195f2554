// The Win32 widget set: what the portable controls push reaches the windows, and the messages a
// user's actions produce (clicks, keys, sizing, activation, closing) reach the portable controls.
#include "ui/windows/win_widget_set.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "imaging/bitmap/bitmap.h"
#include "imaging/bitmap/bitmap_data.h"
#include "runtime/exception.h"
#include "runtime/support/runtime_fixture.h"
#include "runtime/windows/wide_text.h"
#include "ui/controls/button.h"
#include "ui/controls/combo_box.h"
#include "ui/controls/edit.h"
#include "ui/controls/image.h"
#include "ui/controls/label.h"
#include "ui/controls/layout.h"
#include "ui/forms/form.h"
#include "ui/forms/form_layout.h"
#include "ui/windows/win_peer.h"

// gtest finds these for RECT (a type of the global namespace) only here.
inline bool operator==(const RECT& a, const RECT& b) {
  return EqualRect(&a, &b) != FALSE;
}
inline void PrintTo(const RECT& r, std::ostream* os) {
  *os << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}

namespace {

using ui::TControlKind;

constexpr std::array kControls{
    ui::TControlLayout{.name = "Image1",
                       .kind = TControlKind::Image,
                       .width = 100,
                       .height = 80,
                       .align = ui::TAlignLayout::Center},
    ui::TControlLayout{.name = "Layout1",
                       .kind = TControlKind::Layout,
                       .width = 640,
                       .height = 128,
                       .align = ui::TAlignLayout::MostBottom,
                       .tab_order = 0},
    ui::TControlLayout{.name = "Start",
                       .kind = TControlKind::Button,
                       .parent = "Layout1",
                       .left = 56,
                       .top = 16,
                       .width = 80,
                       .height = 22,
                       .text = "Start",
                       .tab_order = 0,
                       .event = "StartClick"},
    ui::TControlLayout{.name = "ComboBox1",
                       .kind = TControlKind::ComboBox,
                       .parent = "Layout1",
                       .left = 408,
                       .top = 16,
                       .width = 201,
                       .height = 22,
                       .tab_order = 1,
                       .event = "ComboBox1Change"},
    // Made before Snap but after it in the focus order.
    ui::TControlLayout{.name = "Edit1",
                       .kind = TControlKind::Edit,
                       .parent = "Layout1",
                       .left = 168,
                       .top = 48,
                       .width = 289,
                       .height = 22,
                       .tab_order = 4},
    ui::TControlLayout{.name = "Snap",
                       .kind = TControlKind::Button,
                       .parent = "Layout1",
                       .left = 208,
                       .top = 16,
                       .width = 80,
                       .height = 22,
                       .text = "Snap",
                       .tab_order = 2},
    ui::TControlLayout{.name = "Label3",
                       .kind = TControlKind::Label,
                       .parent = "Layout1",
                       .left = 168,
                       .top = 96,
                       .width = 38,
                       .height = 16,
                       .text = "Label3",
                       .auto_size = true,
                       .word_wrap = false},
};

class TWinForm : public ui::TForm {
 public:
  TWinForm() {
    ui::LoadFormLayout(*this,
                       {.caption = "Form1",
                        .client_width = 640,
                        .client_height = 528,
                        .position = ui::TFormPosition::DesktopCenter,
                        .on_activate = "FormActivate",
                        .controls = kControls},
                       ui::TLayoutBindings()
                           .Field("Image1", Image1)
                           .Field("Layout1", Layout1)
                           .Field("Start", Start)
                           .Field("ComboBox1", ComboBox1)
                           .Field("Edit1", Edit1)
                           .Field("Snap", Snap)
                           .Field("Label3", Label3)
                           .Handler("FormActivate", [this](runtime::TObject*) { ++activations; })
                           .Handler("StartClick",
                                    [this](runtime::TObject*) {
                                      log.push_back("click");
                                      if (fail_click)
                                        throw runtime::Exception("Saving bitmap failed.");
                                    })
                           .Handler("ComboBox1Change", [this](runtime::TObject*) {
                             log.push_back("change:" + ComboBox1->Text());
                           }));
  }
  HWND Window() const { return WindowHandle(); }

  ui::TImage* Image1 = nullptr;
  ui::TLayout* Layout1 = nullptr;
  ui::TButton* Start = nullptr;
  ui::TComboBox* ComboBox1 = nullptr;
  ui::TEdit* Edit1 = nullptr;
  ui::TButton* Snap = nullptr;
  ui::TLabel* Label3 = nullptr;
  std::vector<std::string> log;  // clicks and choices
  int activations = 0;
  bool fail_click = false;
};

HWND HandleOf(const ui::TControl& control) {
  auto* peer = dynamic_cast<ui::IWinPeer*>(control.Peer());
  return peer != nullptr ? peer->Handle() : nullptr;
}

RECT ClientRectOf(HWND wnd) {
  RECT rect{};
  GetClientRect(wnd, &rect);
  return rect;
}

// The window's rectangle in its parent's client coordinates.
RECT PlaceOf(HWND wnd) {
  RECT rect{};
  GetWindowRect(wnd, &rect);
  MapWindowPoints(nullptr, GetParent(wnd), reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

std::string TextOf(HWND wnd) {
  wchar_t buffer[256] = {};
  GetWindowTextW(wnd, buffer, 256);
  return runtime::Utf16ToUtf8(buffer);
}

// The width of the window's text in the font the window draws it with.
int TextWidthIn(HWND wnd) {
  wchar_t buffer[256] = {};
  const int length = GetWindowTextW(wnd, buffer, 256);
  HDC dc = GetDC(wnd);
  HGDIOBJ previous = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(wnd, WM_GETFONT, 0, 0)));
  SIZE size{};
  GetTextExtentPoint32W(dc, buffer, length, &size);
  SelectObject(dc, previous);
  ReleaseDC(wnd, dc);
  return size.cx;
}

// Handles what the calls so far posted to this thread's windows.
void Pump() {
  MSG msg{};
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

class WinWidgetSetTest : public runtime_test::TRuntimeFixture {
 protected:
  void SetUp() override {
    TRuntimeFixture::SetUp();
    previous_ = ui::SetWidgetSet(&widgets_);
    form_ = ui::MakeForm<TWinForm>();
    form_->ComboBox1->AddItem("Camera A");
    form_->ComboBox1->AddItem("Camera B");
    form_->Show();
    Pump();
    // The system's own activations (showing, and those that other windows on the display cause
    // later) are only counted, never expected exactly.
    shown_activations_ = form_->activations;
  }
  void TearDown() override {
    form_.reset();
    ui::SetWidgetSet(previous_);
    TRuntimeFixture::TearDown();
  }

  ui::TWinWidgetSet widgets_;
  ui::IWidgetSet* previous_ = nullptr;
  std::unique_ptr<TWinForm> form_;
  int shown_activations_ = 0;
};

TEST_F(WinWidgetSetTest, TheWindowShowsTheFormsCaptionSizeAndControls) {
  HWND window = form_->Window();
  EXPECT_EQ(TextOf(window), "Form1");
  EXPECT_EQ(ClientRectOf(window), (RECT{0, 0, 640, 528}));
  EXPECT_GE(shown_activations_, 1);
  EXPECT_EQ(PlaceOf(HandleOf(*form_->Layout1)), (RECT{0, 400, 640, 528}));
  EXPECT_EQ(PlaceOf(HandleOf(*form_->Start)), (RECT{56, 16, 136, 38}));
  EXPECT_EQ(TextOf(HandleOf(*form_->Start)), "Start");
  EXPECT_EQ(SendMessageW(HandleOf(*form_->ComboBox1), CB_GETCOUNT, 0, 0), 2);
  EXPECT_EQ(SendMessageW(HandleOf(*form_->ComboBox1), CB_GETCURSEL, 0, 0), CB_ERR);
  // Every control uses the message font.
  EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(HandleOf(*form_->Start), WM_GETFONT, 0, 0)),
            widgets_.Font());
  // Later controls lie above earlier ones: the panel above the image.
  EXPECT_EQ(GetWindow(window, GW_CHILD), HandleOf(*form_->Layout1));
  // The one-line label fits its text in the message font.
  form_->Label3->SetText("Picture saved as: C:\\Quorve\\Database\\images\\Cust.bmp");
  EXPECT_EQ(TextOf(HandleOf(*form_->Label3)),
            "Picture saved as: C:\\Quorve\\Database\\images\\Cust.bmp");
  EXPECT_EQ(form_->Label3->Width(), static_cast<float>(TextWidthIn(HandleOf(*form_->Label3))));
  EXPECT_GT(form_->Label3->Width(), 200.0f);
  // Centred on the virtual screen, frame included.
  RECT frame{};
  GetWindowRect(window, &frame);
  const int screen_centre =
      GetSystemMetrics(SM_XVIRTUALSCREEN) + GetSystemMetrics(SM_CXVIRTUALSCREEN) / 2;
  EXPECT_NEAR((frame.left + frame.right) / 2, screen_centre, 1);
}

TEST_F(WinWidgetSetTest, SizingTheWindowRealignsTheControls) {
  RECT frame{0, 0, 800, 600};
  AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongW(form_->Window(), GWL_STYLE)), FALSE,
                     static_cast<DWORD>(GetWindowLongW(form_->Window(), GWL_EXSTYLE)));
  SetWindowPos(form_->Window(), nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
               SWP_NOMOVE | SWP_NOZORDER);
  EXPECT_EQ(form_->ClientWidth(), 800.0f);
  EXPECT_EQ(PlaceOf(HandleOf(*form_->Layout1)), (RECT{0, 472, 800, 600}));
  EXPECT_EQ(PlaceOf(HandleOf(*form_->Image1)), (RECT{350, 196, 450, 276}));
}

TEST_F(WinWidgetSetTest, ClicksChoicesAndTypingReachTheControls) {
  SendMessageW(HandleOf(*form_->Start), BM_CLICK, 0, 0);
  // Selecting from code is no choice of the user's.
  form_->ComboBox1->SetItemIndex(0);
  EXPECT_EQ(SendMessageW(HandleOf(*form_->ComboBox1), CB_GETCURSEL, 0, 0), 0);
  SendMessageW(HandleOf(*form_->ComboBox1), WM_KEYDOWN, VK_DOWN, 0);
  for (wchar_t ch : std::wstring(L"Smith"))
    SendMessageW(HandleOf(*form_->Edit1), WM_CHAR, ch, 0);
  EXPECT_EQ(form_->Edit1->Text(), "Smith");
  form_->Edit1->SetText("");
  EXPECT_EQ(TextOf(HandleOf(*form_->Edit1)), "");
  EXPECT_EQ(form_->log, (std::vector<std::string>{"click", "change:Camera B"}));

  form_->Start->SetEnabled(false);
  EXPECT_FALSE(IsWindowEnabled(HandleOf(*form_->Start)));
  SendMessageW(HandleOf(*form_->Start), BM_CLICK, 0, 0);
  EXPECT_EQ(form_->log.size(), 2u);
}

TEST_F(WinWidgetSetTest, TabFollowsTheFormsOrderAndFocusSurvivesDeactivation) {
  form_->Start->SetFocus();
  ASSERT_EQ(GetFocus(), HandleOf(*form_->Start));
  for (const char* name : {"ComboBox1", "Snap", "Edit1", "Start"}) {
    SendMessageW(GetFocus(), WM_KEYDOWN, VK_TAB, 0);
    ASSERT_NE(form_->FocusedControl(), nullptr);
    EXPECT_EQ(form_->FocusedControl()->Name(), name);
  }
  BYTE keys[256] = {};
  GetKeyboardState(keys);
  keys[VK_SHIFT] = 0x80;
  SetKeyboardState(keys);
  SendMessageW(GetFocus(), WM_KEYDOWN, VK_TAB, 0);
  keys[VK_SHIFT] = 0;
  SetKeyboardState(keys);
  ASSERT_NE(form_->FocusedControl(), nullptr);
  EXPECT_EQ(form_->FocusedControl()->Name(), "Edit1");

  // Another window active, then this one again: the handler runs, the focus is where it was.
  // (Counted around each message: the system's own focus events may come in between.)
  SendMessageW(form_->Window(), WM_ACTIVATE, WA_INACTIVE, 0);
  SetFocus(nullptr);
  int before = form_->activations;
  SendMessageW(form_->Window(), WM_ACTIVATE, WA_ACTIVE, 0);
  EXPECT_EQ(form_->activations, before + 1);
  EXPECT_EQ(GetFocus(), HandleOf(*form_->Edit1));
  // An activation while minimised runs nothing.
  SendMessageW(form_->Window(), WM_ACTIVATE, WA_INACTIVE, 0);
  before = form_->activations;
  SendMessageW(form_->Window(), WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, 1), 0);
  EXPECT_EQ(form_->activations, before);
}

TEST_F(WinWidgetSetTest, AnErrorInAHandlerIsShownAndClosingOnlyHidesAnotherForm) {
  form_->fail_click = true;
  SendMessageW(HandleOf(*form_->Start), BM_CLICK, 0, 0);
  ASSERT_EQ(Platform().Boxes().size(), 1u);
  EXPECT_EQ(Platform().Boxes()[0].text, "Saving bitmap failed.");
  EXPECT_EQ(Platform().Boxes()[0].owner, form_.get());

  SendMessageW(form_->Window(), WM_CLOSE, 0, 0);
  EXPECT_TRUE(IsWindow(form_->Window()));
  EXPECT_FALSE(IsWindowVisible(form_->Window()));
  EXPECT_EQ(Platform().QuitRequests(), 0);
}

TEST_F(WinWidgetSetTest, TheImagePaintsItsBitmapIntoTheWindow) {
  imaging::TBitmap& bitmap = form_->Image1->Bitmap();
  bitmap.SetSize(100, 80);
  imaging::TBitmapData data;
  ASSERT_TRUE(bitmap.Map(imaging::TMapAccess::Write, data));
  for (int y = 0; y < 80; ++y) {
    auto* row = static_cast<std::uint8_t*>(data.Data) + static_cast<std::ptrdiff_t>(y) * data.Pitch;
    for (int x = 0; x < 100; ++x) {
      const bool left = x < 50;
      row[x * 4 + 0] = left ? 0xFF : 0x00;  // blue on the left
      row[x * 4 + 1] = 0x00;
      row[x * 4 + 2] = left ? 0x00 : 0xFF;  // red on the right
      row[x * 4 + 3] = 0xFF;
    }
  }
  bitmap.Unmap(data);
  // The change marked the window for painting; the paint happens when the window asks.
  HWND image = HandleOf(*form_->Image1);
  RECT update{};
  EXPECT_TRUE(GetUpdateRect(image, &update, FALSE));
  UpdateWindow(image);
  HDC dc = GetDC(image);
  EXPECT_EQ(GetPixel(dc, 10, 40), RGB(0, 0, 255));
  EXPECT_EQ(GetPixel(dc, 90, 40), RGB(255, 0, 0));
  ReleaseDC(image, dc);
}

}  // namespace
