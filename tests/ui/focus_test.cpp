// Keyboard focus order and the enabled state: Tab walks the controls by tab position, parent by
// parent, skipping disabled controls and those that take no focus.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "ui/controls/button.h"
#include "ui/forms/form.h"
#include "ui/forms/form_layout.h"
#include "ui/support/ui_fixture.h"

namespace {

using ui::TControlKind;

// The camera window's panel: its stored tab positions 0, 1, 2, 4 (Start, ComboBox1, Snap, Edit1)
// and labels that take no focus, plus an image outside the panel.
constexpr std::array kControls{
    ui::TControlLayout{.name = "Image1", .kind = TControlKind::Image, .width = 100, .height = 100},
    ui::TControlLayout{.name = "Layout1",
                       .kind = TControlKind::Layout,
                       .width = 640,
                       .height = 128,
                       .tab_order = 0},
    ui::TControlLayout{.name = "Start",
                       .kind = TControlKind::Button,
                       .parent = "Layout1",
                       .text = "Start",
                       .enabled = false,
                       .tab_order = 0},
    ui::TControlLayout{
        .name = "ComboBox1", .kind = TControlKind::ComboBox, .parent = "Layout1", .tab_order = 1},
    ui::TControlLayout{.name = "Label1", .kind = TControlKind::Label, .parent = "Layout1"},
    // Made before Snap, yet after it in the focus order.
    ui::TControlLayout{
        .name = "Edit1", .kind = TControlKind::Edit, .parent = "Layout1", .tab_order = 4},
    ui::TControlLayout{.name = "Snap",
                       .kind = TControlKind::Button,
                       .parent = "Layout1",
                       .text = "Snap",
                       .tab_order = 2},
    // Listed last, but before Layout1 in the focus order.
    ui::TControlLayout{
        .name = "Panel0", .kind = TControlKind::Layout, .width = 10, .height = 10, .tab_order = 0},
    ui::TControlLayout{.name = "Inner",
                       .kind = TControlKind::Button,
                       .parent = "Panel0",
                       .text = "Inner",
                       .tab_order = 0},
};

class TFocusForm : public ui::TForm {
 public:
  TFocusForm() {
    ui::LoadFormLayout(*this, {.client_width = 640, .client_height = 528, .controls = kControls},
                       ui::TLayoutBindings());
  }
};

std::vector<std::string> Names(const std::vector<ui::TControl*>& controls) {
  std::vector<std::string> names;
  for (const ui::TControl* control : controls)
    names.push_back(control->Name());
  return names;
}

class FocusTest : public ui_test::TUiFixture {
 protected:
  void SetUp() override {
    TUiFixture::SetUp();
    form_ = ui::MakeForm<TFocusForm>();
  }
  void TearDown() override {
    form_.reset();
    TUiFixture::TearDown();
  }
  ui::TControl& Control(const char* name) { return *form_->FindControl(name); }
  std::string Focused() {
    const ui::TControl* focused = form_->FocusedControl();
    return focused != nullptr ? focused->Name() : "(none)";
  }
  std::unique_ptr<TFocusForm> form_;
};

TEST_F(FocusTest, OrderFollowsTabPositionsParentByParentWithoutDisabledControls) {
  // Equal tab positions keep the creation order (Layout1 before Panel0).
  EXPECT_EQ(Names(form_->TabList()),
            (std::vector<std::string>{"ComboBox1", "Snap", "Edit1", "Inner"}));
  Control("Start").SetEnabled(true);
  EXPECT_EQ(Names(form_->TabList()),
            (std::vector<std::string>{"Start", "ComboBox1", "Snap", "Edit1", "Inner"}));
  // A disabled parent takes its children out.
  Control("Layout1").SetEnabled(false);
  EXPECT_EQ(Names(form_->TabList()), std::vector<std::string>{"Inner"});
}

TEST_F(FocusTest, TabAndShiftTabWalkTheOrderAndWrapAround) {
  form_->Show();  // the activation focuses the first control
  EXPECT_EQ(Focused(), "ComboBox1");
  struct TStep {
    bool forward;
    const char* focused;
  };
  const TStep steps[] = {{true, "Snap"},      {true, "Edit1"},  {true, "Inner"},
                         {true, "ComboBox1"}, {false, "Inner"}, {false, "Edit1"}};
  for (const TStep& step : steps) {
    PeerOf(*form_->FocusedControl()).PressTab(step.forward);
    EXPECT_EQ(Focused(), step.focused);
  }
}

TEST_F(FocusTest, DisabledControlsTakeNoFocusAndNoClicks) {
  int clicks = 0;
  auto& start = dynamic_cast<ui::TButton&>(Control("Start"));
  start.SetOnClick([&](runtime::TObject*) { ++clicks; });
  form_->Show();
  start.SetFocus();
  EXPECT_NE(Focused(), "Start");
  EXPECT_FALSE(PeerOf(start).Enabled());
  PeerOf(start).Click();
  EXPECT_EQ(clicks, 0);

  start.SetEnabled(true);
  EXPECT_TRUE(PeerOf(start).Enabled());
  PeerOf(start).Click();
  EXPECT_EQ(clicks, 1);

  // Disabling the parent reaches the child's native side; enabling it again restores it.
  Control("Layout1").SetEnabled(false);
  EXPECT_FALSE(PeerOf(start).Enabled());
  EXPECT_TRUE(start.Enabled());
  start.PeerClicked();  // even a click that got through is not a click of a disabled button
  EXPECT_EQ(clicks, 1);
  Control("Layout1").SetEnabled(true);
  EXPECT_TRUE(PeerOf(start).Enabled());
}

}  // namespace
