#include "ui/controls/button.h"

#include "ui/peers/control_peer.h"
#include "ui/peers/user_event.h"
#include "ui/peers/widget_set.h"

namespace ui {

ITextPeer* TButton::TextPeer() const {
  return static_cast<ITextPeer*>(Peer());  // made by CreatePeer below
}

void TButton::SetText(const std::string& text) {
  if (text == text_)
    return;
  text_ = text;
  if (ITextPeer* peer = TextPeer())
    peer->SetText(text_);
}

void TButton::Click() {
  if (on_click_)
    on_click_(this);
}

void TButton::PeerClicked() {
  RunUserEvent([&] {
    if (EffectivelyEnabled())
      Click();
  });
}

std::unique_ptr<IControlPeer> TButton::CreatePeer(IWidgetSet& widget_set, IControlPeer& parent) {
  return widget_set.CreateButtonPeer(*this, parent);
}

void TButton::PeerCreated() {
  TextPeer()->SetText(text_);
}

}  // namespace ui
