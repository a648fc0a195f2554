#include "ui/controls/button.h"

#include "ui/peers/control_peer.h"
#include "ui/peers/user_event.h"
#include "ui/peers/widget_set.h"

namespace ui {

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

}  // namespace ui
