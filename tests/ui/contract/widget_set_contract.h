#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "runtime/support/runtime_fixture.h"
#include "ui/controls/button.h"
#include "ui/controls/combo_box.h"
#include "ui/controls/edit.h"
#include "ui/controls/image.h"
#include "ui/controls/label.h"
#include "ui/controls/layout.h"
#include "ui/forms/form.h"
#include "ui/peers/widget_set.h"

namespace ui_contract {

// The form every widget set is checked with: an image centred above a bottom panel that holds
// two buttons, a list, an edit and a one-line label, with a focus order that differs from the
// order of creation. It logs clicks and choices; a click can be made to fail.
class TContractForm : public ui::TForm {
 public:
  TContractForm();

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

// A rectangle in whole pixels, in the parent's client coordinates.
struct TPlace {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  bool operator==(const TPlace&) const = default;
};
inline void PrintTo(const TPlace& p, std::ostream* os) {
  *os << "(" << p.left << ", " << p.top << ", " << p.width << " x " << p.height << ")";
}

struct TColour {
  int red = 0;
  int green = 0;
  int blue = 0;
  bool operator==(const TColour&) const = default;
};
inline void PrintTo(const TColour& c, std::ostream* os) {
  *os << "rgb(" << c.red << ", " << c.green << ", " << c.blue << ")";
}

// What a target supplies to run the widget-set contract: its real widget set, and how a test
// reads the native windows and acts on them as the user and the system would. Every member is
// called on the test's main thread; actions return once the target has delivered what they
// cause to the portable controls.
class TWidgetSetTarget {
 public:
  virtual ~TWidgetSetTarget() = default;

  // The widget set under test (owned by the target; outlives every form of the test).
  virtual ui::IWidgetSet& WidgetSet() = 0;
  // After the form's first Show: waits until the window is shown; false when it never is.
  virtual bool WaitUntilShown(ui::TForm& form) = 0;
  // Makes the form's window the one that holds the keyboard focus; false when it cannot.
  virtual bool TakeKeyboardFocus(ui::TForm& form) = 0;

  // The window.
  virtual std::string Caption(const ui::TForm& form) = 0;
  // The client area's size (left and top 0).
  virtual TPlace ClientRect(const ui::TForm& form) = 0;
  // The horizontal centre of the window with its frame, and that of the desktop.
  virtual int FrameCentreX(const ui::TForm& form) = 0;
  virtual int DesktopCentreX() = 0;
  virtual bool Visible(const ui::TForm& form) = 0;
  // Whether the native window still exists.
  virtual bool Exists(const ui::TForm& form) = 0;
  // The system's side: the window is sized to this client area; the user closes it.
  virtual void ResizeClient(ui::TForm& form, int width, int height) = 0;
  virtual void Close(ui::TForm& form) = 0;

  // The native side of a control (which must have one).
  virtual TPlace PlaceOf(const ui::TControl& control) = 0;
  virtual std::string TextOf(const ui::TControl& control) = 0;
  virtual bool Enabled(const ui::TControl& control) = 0;
  virtual bool Focused(const ui::TControl& control) = 0;
  virtual int ItemCount(const ui::TComboBox& combo_box) = 0;
  // The selected entry, -1 for none.
  virtual int ItemIndex(const ui::TComboBox& combo_box) = 0;
  // The width of the label's shown text in the font the target's labels are drawn with.
  virtual int TextWidth(const ui::TLabel& label) = 0;
  // The tool tip the native side offers for the control ("" when none).
  virtual std::string ToolTip(const ui::TControl& control) = 0;
  // Whether the label's window draws its text shortened in the middle to the window's width,
  // pixel for pixel as the target's own label draws that shortened text (false when it draws
  // the text whole, or cut at its edge).
  virtual bool DrawsShortened(const ui::TLabel& label) = 0;

  // The user: clicks, presses the down arrow in the list, types into the edit, and presses Tab
  // (Shift+Tab when `forward` is false) in the window that has the focus.
  virtual void Click(const ui::TButton& button) = 0;
  virtual void PressDown(const ui::TComboBox& combo_box) = 0;
  virtual void Type(const ui::TEdit& edit, const std::string& text) = 0;
  virtual void PressTab(bool forward) = 0;
  // Enter (Space when `enter` is false) pressed and released in the control that has the focus.
  virtual void PressKey(bool enter) = 0;

  // Painting: after WatchPaints, whether something asked the image's window to be painted
  // again; and a pixel of the picture the window paints.
  virtual void WatchPaints(const ui::TImage& image) = 0;
  virtual bool RepaintRequested(const ui::TImage& image) = 0;
  virtual TColour PaintedPixel(const ui::TImage& image, int x, int y) = 0;
};

using TWidgetSetTargetFactory = std::function<std::unique_ptr<TWidgetSetTarget>()>;

struct TWidgetSetParam {
  std::string name;
  TWidgetSetTargetFactory factory;
  // How far the window's centre may be from the desktop's (a window manager's frame may not be
  // known when the window is placed).
  int centre_tolerance = 0;
  // A saved-picture message in the target's path style.
  std::string saved_message;
};

inline void PrintTo(const TWidgetSetParam& param, std::ostream* os) {
  *os << param.name;
}

// Sets up the runtime's test platform, installs the target's widget set and shows the contract
// form with two cameras in its list; tears down in the reverse order. Target-only tests derive
// from it too (calling SetUpWith in their SetUp).
class TWidgetSetFixture : public runtime_test::TRuntimeFixture {
 protected:
  void SetUpWith(std::unique_ptr<TWidgetSetTarget> target);
  void TearDown() override;

  TWidgetSetTarget& Target() { return *target_; }
  TContractForm& Form() { return *form_; }

  // Focus on Start, then Tab through the form's order and one Shift+Tab back (to Edit1).
  void TabThroughTheFormsOrder();

  // The activations the showing caused: the system's own (showing, and those that other windows
  // on the display cause later) are only counted, never expected exactly.
  int shown_activations_ = 0;

 private:
  std::unique_ptr<TWidgetSetTarget> target_;
  ui::IWidgetSet* previous_ = nullptr;
  std::unique_ptr<TContractForm> form_;
};

class WidgetSetContract : public TWidgetSetFixture,
                          public ::testing::WithParamInterface<TWidgetSetParam> {
 protected:
  void SetUp() override;
};

// Defined in widget_set_contract.cpp; referenced by the instantiation so that the suite's
// object file is always linked in.
bool LinkWidgetSetContract();

}  // namespace ui_contract

// Runs the whole contract suite against one target:
//   WIDGET_SET_CONTRACT_INSTANTIATE(Qt, factory, centre_tolerance, saved_message);
#define WIDGET_SET_CONTRACT_INSTANTIATE(prefix, factory, centre_tolerance, saved_message)    \
  namespace ui_contract {                                                                    \
  INSTANTIATE_TEST_SUITE_P(                                                                  \
      prefix, WidgetSetContract,                                                             \
      ::testing::Values(TWidgetSetParam{#prefix, factory, centre_tolerance, saved_message}), \
      [](const ::testing::TestParamInfo<TWidgetSetParam>& p) { return p.param.name; });      \
  [[maybe_unused]] static const bool prefix##_widget_set_contract_linked =                   \
      LinkWidgetSetContract();                                                               \
  }                                                                                          \
  static_assert(true, "")
