#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "ui/controls/text_control.h"

namespace ui {

// A push button with a text; a click by the user raises OnClick. Default size 80 x 22.
// Main thread only.
class TButton : public TTextControl {
 public:
  TButton() : TTextControl(80, 22) {}

  std::string_view ClassName() const override { return "TButton"; }

  const TNotifyEvent& OnClick() const { return on_click_; }
  void SetOnClick(TNotifyEvent handler) { on_click_ = std::move(handler); }
  // Raises OnClick with the button as sender.
  void Click();

  bool CanFocus() const override { return true; }

  // Reported by the native side: the user clicked the button (ignored while it is disabled,
  // as the system would not deliver it).
  void PeerClicked();

 protected:
  std::unique_ptr<IControlPeer> CreatePeer(IWidgetSet& widget_set, IControlPeer& parent) override;

 private:
  TNotifyEvent on_click_;
};

}  // namespace ui
