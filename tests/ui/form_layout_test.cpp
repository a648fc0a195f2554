// Building a form from a stored layout: a layout that does not fit the form class is refused
// with a clear error, and a good one gives every control its stored properties and events.
#include "ui/forms/form_layout.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "runtime/exception.h"
#include "ui/controls/button.h"
#include "ui/controls/edit.h"
#include "ui/controls/image.h"
#include "ui/controls/label.h"
#include "ui/support/ui_fixture.h"

namespace {

using ui::TControlKind;
using ui::TControlLayout;

struct TBadLayoutCase {
  const char* name;
  std::vector<TControlLayout> controls;
  const char* message;
};

// Binds a field "Button1" (a button) and a handler "Button1Click".
class TBindingForm : public ui::TForm {
 public:
  explicit TBindingForm(const std::vector<TControlLayout>& controls) {
    ui::LoadFormLayout(*this, {.controls = controls},
                       ui::TLayoutBindings()
                           .Field("Button1", Button1)
                           .Handler("Button1Click", [](runtime::TObject*) {}));
  }
  ui::TButton* Button1 = nullptr;
};

class FormLayoutErrorTest : public ui_test::TUiFixture,
                            public ::testing::WithParamInterface<TBadLayoutCase> {};

TEST_P(FormLayoutErrorTest, ALayoutThatDoesNotFitTheFormIsRefused) {
  try {
    ui::MakeForm<TBindingForm>(GetParam().controls);
    FAIL() << "no error";
  } catch (const runtime::EInvalidOperation& e) {
    EXPECT_EQ(e.Message(), GetParam().message);
  }
}

const TControlLayout kButton1{.name = "Button1", .kind = TControlKind::Button};

INSTANTIATE_TEST_SUITE_P(
    Cases, FormLayoutErrorTest,
    ::testing::Values(
        TBadLayoutCase{
            "missing control", {}, "The form's field \"Button1\" has no control in the layout"},
        TBadLayoutCase{"other kind",
                       {{.name = "Button1", .kind = TControlKind::Label}},
                       "The control \"Button1\" (a TLabel) is not of the kind of the form's field"},
        TBadLayoutCase{"unknown handler",
                       {{.name = "Button1", .kind = TControlKind::Button, .event = "OnSomething"}},
                       "The layout names the handler \"OnSomething\", which the form does not "
                       "have"},
        TBadLayoutCase{"parent listed later",
                       {{.name = "Label1", .kind = TControlKind::Label, .parent = "Panel"},
                        kButton1,
                        {.name = "Panel", .kind = TControlKind::Layout}},
                       "The parent \"Panel\" of \"Label1\" is not listed before it"},
        TBadLayoutCase{"two of one name",
                       {kButton1, {.name = "Button1", .kind = TControlKind::Edit}},
                       "The layout holds two controls named \"Button1\""}),
    [](const auto& param_info) {
      std::string name = param_info.param.name;
      for (char& ch : name) {
        if (ch == ' ')
          ch = '_';
      }
      return name;
    });

constexpr std::array kControls{
    TControlLayout{.name = "Panel",
                   .kind = TControlKind::Layout,
                   .left = 0,
                   .top = 50,
                   .width = 200,
                   .height = 50,
                   .tab_order = 3},
    TControlLayout{.name = "Button1",
                   .kind = TControlKind::Button,
                   .parent = "Panel",
                   .left = 10,
                   .top = 5,
                   .width = 80,
                   .height = 22,
                   .text = "Start",
                   .enabled = false,
                   .tab_order = 0,
                   .event = "Button1Click"},
    TControlLayout{.name = "Edit1",
                   .kind = TControlKind::Edit,
                   .parent = "Panel",
                   .left = 100,
                   .top = 5,
                   .width = 90,
                   .height = 22,
                   .tab_order = 1,
                   .gestures = static_cast<ui::TInteractiveGestures>(
                       static_cast<unsigned>(ui::TInteractiveGesture::LongTap) |
                       static_cast<unsigned>(ui::TInteractiveGesture::DoubleTap))},
    TControlLayout{.name = "Image1",
                   .kind = TControlKind::Image,
                   .width = 40,
                   .height = 30,
                   .align = ui::TAlignLayout::Center,
                   .margin_wrap_mode = imaging::TImageWrapMode::Fit},
    TControlLayout{.name = "Label1",
                   .kind = TControlKind::Label,
                   .parent = "Panel",
                   .left = 1,
                   .top = 2,
                   .width = 38,
                   .height = 16,
                   .text = "Label1",
                   .auto_size = true,
                   .word_wrap = false},
};

class TGoodForm : public ui::TForm {
 public:
  TGoodForm() {
    ui::LoadFormLayout(*this,
                       {.caption = "Form1",
                        .client_width = 200,
                        .client_height = 100,
                        .left = 3,
                        .top = 4,
                        .position = ui::TFormPosition::DesktopCenter,
                        .on_activate = "Activated",
                        .controls = kControls},
                       ui::TLayoutBindings()
                           .Field("Button1", Button1)
                           .Field("Edit1", Edit1)
                           .Field("Image1", Image1)
                           .Field("Label1", Label1)
                           .Handler("Button1Click", [this](runtime::TObject*) { ++clicks; })
                           .Handler("Activated", [this](runtime::TObject*) { ++activations; }));
  }
  ui::TButton* Button1 = nullptr;
  ui::TEdit* Edit1 = nullptr;
  ui::TImage* Image1 = nullptr;
  ui::TLabel* Label1 = nullptr;
  int clicks = 0;
  int activations = 0;
};

class FormLayoutTest : public ui_test::TUiFixture {};

TEST_F(FormLayoutTest, EveryStoredPropertyAndEventReachesItsControl) {
  auto form = ui::MakeForm<TGoodForm>();
  EXPECT_EQ(form->Caption(), "Form1");
  EXPECT_EQ(form->ClientWidth(), 200.0f);
  EXPECT_EQ(form->ClientHeight(), 100.0f);
  EXPECT_EQ(form->Left(), 3.0f);
  EXPECT_EQ(form->Top(), 4.0f);
  EXPECT_EQ(form->Position(), ui::TFormPosition::DesktopCenter);
  EXPECT_EQ(form->ComponentCount(), 5);

  EXPECT_EQ(form->Button1->Parent(), form->FindControl("Panel"));
  EXPECT_EQ(form->Button1->BoundsRect(), (imaging::TRectF{10, 5, 90, 27}));
  EXPECT_EQ(form->Button1->Text(), "Start");
  EXPECT_FALSE(form->Button1->Enabled());
  EXPECT_EQ(form->Edit1->InteractiveGestures(), 3);
  EXPECT_EQ(form->Image1->Parent(), form.get());
  EXPECT_EQ(form->Image1->BoundsRect(), (imaging::TRectF{80, 35, 120, 65}));
  EXPECT_EQ(form->Image1->Picture().MarginWrapMode(), imaging::TImageWrapMode::Fit);
  EXPECT_EQ(form->Image1->Picture().WrapMode(), imaging::TImageWrapMode::Fit);
  EXPECT_TRUE(form->Label1->AutoSize());
  EXPECT_FALSE(form->Label1->WordWrap());
  EXPECT_EQ(form->Label1->BoundsRect(), (imaging::TRectF{1, 2, 39, 18}));

  form->Button1->SetEnabled(true);
  form->Show();
  EXPECT_EQ(form->activations, 1);
  EXPECT_EQ(form->TabList(), (std::vector<ui::TControl*>{form->Button1, form->Edit1}));
  PeerOf(*form->Button1).Click();
  EXPECT_EQ(form->clicks, 1);
}

}  // namespace
