#include "ui/contract/widget_set_contract.h"

#include <array>

#include "imaging/bitmap/bitmap.h"
#include "imaging/bitmap/bitmap_data.h"
#include "runtime/exception.h"
#include "ui/forms/form_layout.h"

namespace ui_contract {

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

}  // namespace

TContractForm::TContractForm() {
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

bool LinkWidgetSetContract() {
  return true;
}

void TWidgetSetFixture::SetUpWith(std::unique_ptr<TWidgetSetTarget> target) {
  TRuntimeFixture::SetUp();
  ASSERT_NE(target, nullptr);
  target_ = std::move(target);
  previous_ = ui::SetWidgetSet(&target_->WidgetSet());
  form_ = ui::MakeForm<TContractForm>();
  form_->ComboBox1->AddItem("Camera A");
  form_->ComboBox1->AddItem("Camera B");
  form_->Show();
  ASSERT_TRUE(target_->WaitUntilShown(*form_));
  shown_activations_ = form_->activations;
}

void TWidgetSetFixture::TearDown() {
  form_.reset();
  ui::SetWidgetSet(previous_);
  target_.reset();
  TRuntimeFixture::TearDown();
}

void TWidgetSetFixture::TabThroughTheFormsOrder() {
  ASSERT_TRUE(Target().TakeKeyboardFocus(Form()));
  Form().Start->SetFocus();
  ASSERT_TRUE(Target().Focused(*Form().Start));
  for (const char* name : {"ComboBox1", "Snap", "Edit1", "Start"}) {
    Target().PressTab(true);
    ASSERT_NE(Form().FocusedControl(), nullptr);
    EXPECT_EQ(Form().FocusedControl()->Name(), name);
  }
  Target().PressTab(false);
  ASSERT_NE(Form().FocusedControl(), nullptr);
  EXPECT_EQ(Form().FocusedControl()->Name(), "Edit1");
}

void WidgetSetContract::SetUp() {
  SetUpWith(GetParam().factory());
}

TEST_P(WidgetSetContract, TheWindowShowsTheFormsCaptionSizeAndControls) {
  TContractForm& form = Form();
  EXPECT_EQ(Target().Caption(form), "Form1");
  EXPECT_EQ(Target().ClientRect(form), (TPlace{0, 0, 640, 528}));
  EXPECT_GE(shown_activations_, 1);
  EXPECT_EQ(Target().PlaceOf(*form.Layout1), (TPlace{0, 400, 640, 128}));
  EXPECT_EQ(Target().PlaceOf(*form.Start), (TPlace{56, 16, 80, 22}));
  EXPECT_EQ(Target().TextOf(*form.Start), "Start");
  EXPECT_EQ(Target().ItemCount(*form.ComboBox1), 2);
  EXPECT_EQ(Target().ItemIndex(*form.ComboBox1), -1);
  // The one-line label fits its text in the target's label font, before and after a change.
  EXPECT_EQ(form.Label3->Width(), static_cast<float>(Target().TextWidth(*form.Label3)));
  form.Label3->SetText(GetParam().saved_message);
  EXPECT_EQ(Target().TextOf(*form.Label3), GetParam().saved_message);
  EXPECT_EQ(form.Label3->Width(), static_cast<float>(Target().TextWidth(*form.Label3)));
  EXPECT_GT(form.Label3->Width(), 200.0f);
  // Centred on the desktop.
  EXPECT_NEAR(Target().FrameCentreX(form), Target().DesktopCentreX(), GetParam().centre_tolerance);
}

// A one-line label with a path too long for the window: its text stays whole, it ends at the
// window's edge and draws the text shortened in the middle, with the whole text as its tool
// tip; once the text fits again (a shorter text, a wider window) it is drawn whole, with no
// tool tip.
TEST_P(WidgetSetContract, ALabelTooLongForTheWindowIsDrawnShortenedWithTheWholeTextAsTip) {
  TContractForm& form = Form();
  const std::string& fits = GetParam().saved_message;
  const std::size_t name_at = fits.find_last_of("/\\") + 1;
  std::string folders;
  for (int i = 0; i < 6; ++i)
    folders += "a folder with a long name " + std::to_string(i) + fits[name_at - 1];
  const std::string too_long = fits.substr(0, name_at) + folders + fits.substr(name_at);
  const auto expect_whole = [&](const std::string& text) {
    EXPECT_EQ(Target().TextOf(*form.Label3), text);
    EXPECT_EQ(form.Label3->Width(), static_cast<float>(Target().TextWidth(*form.Label3)));
    EXPECT_EQ(Target().ToolTip(*form.Label3), "");
    EXPECT_FALSE(Target().DrawsShortened(*form.Label3));
  };
  const auto expect_shortened = [&] {
    EXPECT_EQ(Target().TextOf(*form.Label3), too_long);
    const TPlace label = Target().PlaceOf(*form.Label3);
    EXPECT_EQ(label.left + label.width, Target().PlaceOf(*form.Layout1).width);
    EXPECT_LT(label.width, Target().TextWidth(*form.Label3));
    EXPECT_EQ(Target().ToolTip(*form.Label3), too_long);
    EXPECT_TRUE(Target().DrawsShortened(*form.Label3));
  };
  form.Label3->SetText(fits);
  expect_whole(fits);
  form.Label3->SetText(too_long);
  expect_shortened();
  form.Label3->SetText(fits);
  expect_whole(fits);
  // The window narrower than the text that fitted, then wide again.
  form.Label3->SetText(too_long);
  Target().ResizeClient(form, 1000, 528);
  const bool wide_enough = Target().PlaceOf(*form.Layout1).width == 1000;
  Target().ResizeClient(form, 640, 528);
  expect_shortened();
  form.Label3->SetText(fits);
  Target().ResizeClient(form, 300, 528);
  EXPECT_EQ(Target().TextOf(*form.Label3), fits);
  EXPECT_EQ(Target().ToolTip(*form.Label3), fits);
  EXPECT_TRUE(Target().DrawsShortened(*form.Label3));
  Target().ResizeClient(form, 640, 528);
  expect_whole(fits);
  EXPECT_TRUE(wide_enough);
}

TEST_P(WidgetSetContract, ResizingTheWindowRealignsTheControls) {
  TContractForm& form = Form();
  Target().ResizeClient(form, 800, 600);
  EXPECT_EQ(form.ClientWidth(), 800.0f);
  EXPECT_EQ(form.Layout1->BoundsRect(), (imaging::TRectF{0, 472, 800, 600}));
  EXPECT_EQ(Target().PlaceOf(*form.Layout1), (TPlace{0, 472, 800, 128}));
  EXPECT_EQ(Target().PlaceOf(*form.Image1), (TPlace{350, 196, 100, 80}));
}

TEST_P(WidgetSetContract, ClicksChoicesAndTypingReachTheControls) {
  TContractForm& form = Form();
  Target().Click(*form.Start);
  // Selecting from code is no choice of the user's.
  form.ComboBox1->SetItemIndex(0);
  EXPECT_EQ(Target().ItemIndex(*form.ComboBox1), 0);
  Target().PressDown(*form.ComboBox1);
  Target().Type(*form.Edit1, "Smith");
  EXPECT_EQ(form.Edit1->Text(), "Smith");
  form.Edit1->SetText("");
  EXPECT_EQ(Target().TextOf(*form.Edit1), "");
  EXPECT_EQ(form.log, (std::vector<std::string>{"click", "change:Camera B"}));

  form.Start->SetEnabled(false);
  EXPECT_FALSE(Target().Enabled(*form.Start));
  Target().Click(*form.Start);
  EXPECT_EQ(form.log.size(), 2u);
}

TEST_P(WidgetSetContract, EnterAndSpacePressTheFocusedButton) {
  ASSERT_TRUE(Target().TakeKeyboardFocus(Form()));
  for (const bool enter : {true, false}) {
    SCOPED_TRACE(enter ? "Enter" : "Space");
    Form().log.clear();
    Form().Start->SetFocus();
    ASSERT_TRUE(Target().Focused(*Form().Start));
    Target().PressKey(enter);
    EXPECT_EQ(Form().log, (std::vector<std::string>{"click"}));
    // Neither key presses a button that has no focus.
    Form().Edit1->SetFocus();
    ASSERT_TRUE(Target().Focused(*Form().Edit1));
    Target().PressKey(enter);
    EXPECT_EQ(Form().log, (std::vector<std::string>{"click"}));
    Form().Edit1->SetText("");
  }
}

TEST_P(WidgetSetContract, TabFollowsTheFormsOrder) {
  TabThroughTheFormsOrder();
}

TEST_P(WidgetSetContract, AnErrorInAHandlerIsShownAndClosingOnlyHidesAnotherForm) {
  TContractForm& form = Form();
  form.fail_click = true;
  Target().Click(*form.Start);
  ASSERT_EQ(Platform().Boxes().size(), 1u);
  EXPECT_EQ(Platform().Boxes()[0].text, "Saving bitmap failed.");
  EXPECT_EQ(Platform().Boxes()[0].owner, &form);

  // Only the main form's close ends the loop; this one's window only hides.
  Target().Close(form);
  EXPECT_TRUE(Target().Exists(form));
  EXPECT_FALSE(Target().Visible(form));
  EXPECT_EQ(Platform().QuitRequests(), 0);
}

TEST_P(WidgetSetContract, TheImagePaintsItsBitmapWhenItChanges) {
  ui::TImage& image = *Form().Image1;
  Target().WatchPaints(image);
  imaging::TBitmap& bitmap = image.Bitmap();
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
  // The change asks for a repaint of the window...
  EXPECT_TRUE(Target().RepaintRequested(image));
  // ...and the window paints the picture.
  EXPECT_EQ(Target().PaintedPixel(image, 10, 40), (TColour{0, 0, 255}));
  EXPECT_EQ(Target().PaintedPixel(image, 90, 40), (TColour{255, 0, 0}));
}

}  // namespace ui_contract
