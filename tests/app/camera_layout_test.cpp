// The camera window as stored: every value of the form and of its controls, as they come out of
// the stored layout.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/support/camera_form_fixture.h"
#include "imaging/bitmap/bitmap.h"
#include "imaging/control/image.h"
#include "ui/controls/button.h"
#include "ui/controls/combo_box.h"
#include "ui/controls/edit.h"
#include "ui/controls/image.h"
#include "ui/controls/label.h"
#include "ui/controls/layout.h"

namespace {

using imaging::TRectF;
using ui::TAlignLayout;

struct TStoredControl {
  const char* name;
  const char* class_name;
  const char* parent;  // "" for the window
  TRectF bounds;       // after the alignment at the stored client size
  TAlignLayout align;
  const char* text;  // nullptr: the control has none
  bool enabled;
  int tab_order;
};

// Image1 is centred in the 640 x 400 above Layout1: (640 - 319) / 2 = 160, (400 - 235) / 2 = 82.
const TStoredControl kStored[] = {
    {"Image1", "TImage", "", {160, 82, 479, 317}, TAlignLayout::Center, nullptr, true, -1},
    {"Layout1", "TLayout", "", {0, 400, 640, 528}, TAlignLayout::MostBottom, nullptr, true, 0},
    {"Start", "TButton", "Layout1", {56, 16, 136, 38}, TAlignLayout::None, "Start", false, 0},
    {"ComboBox1", "TComboBox", "Layout1", {408, 16, 609, 38}, TAlignLayout::None, "", true, 1},
    {"Snap", "TButton", "Layout1", {208, 16, 288, 38}, TAlignLayout::None, "Snap", true, 2},
    {"Label1",
     "TLabel",
     "Layout1",
     {16, 56, 161, 73},
     TAlignLayout::None,
     "Customer/image name :",
     true,
     -1},
    {"Edit1", "TEdit", "Layout1", {168, 48, 457, 70}, TAlignLayout::None, "", true, 4},
    {"Selectcamera",
     "TLabel",
     "Layout1",
     {408, 0, 528, 17},
     TAlignLayout::None,
     "Select camera",
     true,
     -1},
    {"Label2", "TLabel", "Layout1", {168, 72, 206, 88}, TAlignLayout::None, "Label2", true, -1},
    {"Label3", "TLabel", "Layout1", {168, 96, 206, 112}, TAlignLayout::None, "Label3", true, -1},
};

std::string TextOf(ui::TControl& control) {
  if (auto* button = dynamic_cast<ui::TButton*>(&control))
    return button->Text();
  if (auto* label = dynamic_cast<ui::TLabel*>(&control))
    return label->Text();
  if (auto* edit = dynamic_cast<ui::TEdit*>(&control))
    return edit->Text();
  if (auto* combo_box = dynamic_cast<ui::TComboBox*>(&control))
    return combo_box->Text();
  return "(none)";
}

class CameraLayoutTest : public app_test::TCameraFormFixture {};

TEST_F(CameraLayoutTest, TheStoredWindowHasItsControlsInCreationOrderWithTheirValues) {
  MakeWindow(/*show=*/false);
  app::TCameraForm& form = Form();
  EXPECT_EQ(form.Caption(), "Form1");
  EXPECT_EQ(form.ClientWidth(), 640.0f);
  EXPECT_EQ(form.ClientHeight(), 528.0f);
  EXPECT_EQ(form.Left(), 0.0f);
  EXPECT_EQ(form.Top(), 0.0f);
  EXPECT_EQ(form.Position(), ui::TFormPosition::DesktopCenter);
  EXPECT_EQ(form.BorderStyle(), ui::TFormBorderStyle::Sizeable);
  EXPECT_TRUE(form.OnCreate());
  EXPECT_TRUE(form.OnActivate());
  EXPECT_TRUE(form.OnDestroy());

  ASSERT_EQ(form.ComponentCount(), static_cast<int>(std::size(kStored)));
  for (int i = 0; i < form.ComponentCount(); ++i) {
    const TStoredControl& expected = kStored[i];
    auto* control = dynamic_cast<ui::TControl*>(form.Component(i));
    ASSERT_NE(control, nullptr);
    SCOPED_TRACE(expected.name);
    EXPECT_EQ(control->Name(), expected.name);
    EXPECT_EQ(control->ClassName(), expected.class_name);
    const ui::TContainer* parent = &form;
    if (expected.parent[0] != '\0')
      parent = form.FindControl(expected.parent);
    EXPECT_EQ(control->Parent(), parent);
    EXPECT_EQ(control->BoundsRect(), expected.bounds);
    EXPECT_EQ(control->Align(), expected.align);
    if (expected.text != nullptr) {
      EXPECT_EQ(TextOf(*control), expected.text);
    }
    EXPECT_EQ(control->Enabled(), expected.enabled);
    EXPECT_EQ(control->TabOrder(), expected.tab_order);
  }
  // The fields are the stored controls.
  EXPECT_EQ(form.Image1, form.FindControl("Image1"));
  EXPECT_EQ(form.Label3, form.FindControl("Label3"));
  EXPECT_EQ(form.Selectcamera, form.FindControl("Selectcamera"));

  // Events, and the other stored properties.
  EXPECT_TRUE(form.Start->OnClick());
  EXPECT_TRUE(form.Snap->OnClick());
  EXPECT_TRUE(form.ComboBox1->OnChange());
  EXPECT_EQ(form.ComboBox1->Count(), 0);
  EXPECT_EQ(form.Image1->Picture().MarginWrapMode(), imaging::TImageWrapMode::Fit);
  // The window gives Image1 the frame's shape, so the picture fills it.
  EXPECT_EQ(form.Image1->Picture().WrapMode(), imaging::TImageWrapMode::Stretch);
  ASSERT_NE(form.Image1->Picture().MultiResBitmap(), nullptr);
  EXPECT_EQ(form.Image1->Picture().MultiResBitmap()->Count(), 1);
  EXPECT_TRUE(form.Image1->Bitmap().IsEmpty());
  EXPECT_EQ(form.Edit1->InteractiveGestures(),
            static_cast<unsigned>(ui::TInteractiveGesture::LongTap) |
                static_cast<unsigned>(ui::TInteractiveGesture::DoubleTap));
  for (ui::TLabel* label : {form.Label2, form.Label3}) {
    EXPECT_TRUE(label->AutoSize());
    EXPECT_FALSE(label->WordWrap());
  }
  EXPECT_FALSE(form.Label1->AutoSize());
}

TEST_F(CameraLayoutTest, FocusMovesThroughStartComboBoxSnapAndEdit) {
  AddCamera("Camera A");
  MakeWindow();
  Choose(0);  // enables Start
  std::vector<std::string> names;
  for (ui::TControl* control : Form().TabList())
    names.push_back(control->Name());
  EXPECT_EQ(names, (std::vector<std::string>{"Start", "ComboBox1", "Snap", "Edit1"}));
}

TEST_F(CameraLayoutTest, ResizingKeepsTheBottomPanelAndTheCentredPicture) {
  MakeWindow();
  WindowOf(Form()).Resize(1000, 700);
  EXPECT_EQ(Form().Layout1->BoundsRect(), (TRectF{0, 572, 1000, 700}));
  EXPECT_EQ(Form().Image1->BoundsRect(), (TRectF{340, 168, 659, 403}));
}

TEST_F(CameraLayoutTest, TheWindowCannotBeMadeSmallerThanThePanel) {
  MakeWindow();
  EXPECT_EQ(WindowOf(Form()).MinClientSize(), (imaging::TPointF{640, 128}));
  WindowOf(Form()).Resize(200, 50);
  EXPECT_EQ(Form().ClientWidth(), 640.0f);
  EXPECT_EQ(Form().ClientHeight(), 128.0f);
  EXPECT_EQ(Form().Layout1->BoundsRect(), (TRectF{0, 0, 640, 128}));
}

}  // namespace
