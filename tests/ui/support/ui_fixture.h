#pragma once

#include <gtest/gtest.h>

#include <functional>

#include "runtime/support/runtime_fixture.h"
#include "ui/forms/form.h"
#include "ui/peers/widget_set.h"
#include "ui/support/headless_widget_set.h"

namespace ui_test {

// A runtime with the deterministic test platform (the one Application) and the headless widget
// set installed, so that forms show without any window system and a test acts as the user and
// the system would.
class TUiFixture : public runtime_test::TRuntimeFixture {
 protected:
  void SetUp() override {
    TRuntimeFixture::SetUp();
    previous_ = ui::SetWidgetSet(&widgets_);
  }
  void TearDown() override {
    TRuntimeFixture::TearDown();
    ui::SetWidgetSet(previous_);
  }

  ui::testing_support::THeadlessFormPeer& WindowOf(const ui::TForm& form) {
    ui::testing_support::THeadlessFormPeer* peer = widgets_.PeerOf(form);
    EXPECT_NE(peer, nullptr) << "the form has not been shown";
    return *peer;
  }
  ui::testing_support::THeadlessControl& PeerOf(const ui::TControl& control) {
    ui::testing_support::THeadlessControl* peer = widgets_.PeerOf(control);
    EXPECT_NE(peer, nullptr) << control.Name() << " has no native side";
    return *peer;
  }

  // Error boxes behave as the system's modal boxes do: opening one takes the activation from its
  // owner window, and closing it (right away, as a user pressing OK) gives it back. `on_open`
  // runs while the box is open, before the owner loses the activation.
  void UseModalBoxes(std::function<void()> on_open = {}) {
    Platform().SetBoxesStayOpen(true);
    Platform().SetBoxAction([this, on_open](const runtime_test::TTestPlatform::TBox& box) {
      if (on_open)
        on_open();
      auto* owner = dynamic_cast<ui::TForm*>(box.owner);
      ui::testing_support::THeadlessFormPeer* window =
          owner != nullptr ? widgets_.PeerOf(*owner) : nullptr;
      if (window != nullptr)
        window->Deactivate();
      Platform().PostMessage([this, window] {
        Platform().CloseBox();
        if (window != nullptr)
          window->Activate();
      });
    });
  }

  ui::testing_support::THeadlessWidgetSet widgets_;
  ui::IWidgetSet* previous_ = nullptr;
};

}  // namespace ui_test
