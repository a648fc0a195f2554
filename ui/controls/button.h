#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "ui/controls/control.h"

namespace ui {

class ITextPeer;

// A push button with a text; a click by the user raises OnClick. Default size 80 x 22.
// Main thread only.
class TButton : public TControl {
 public:
  TButton() : TControl(80, 22) {}

  std::string_view ClassName() const override { return "TButton"; }

  const std::string& Text() const { return text_; }
  void SetText(const std::string& text);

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
  void PeerCreated() override;

 private:
  ITextPeer* TextPeer() const;

  std::string text_;
  TNotifyEvent on_click_;
};

}  // namespace ui
