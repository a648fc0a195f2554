#include "ui/controls/edit.h"

#include "ui/peers/control_peer.h"
#include "ui/peers/user_event.h"
#include "ui/peers/widget_set.h"

namespace ui {

void TEdit::PeerTextEdited(const std::string& text) {
  RunUserEvent([&] { TextChangedByPeer(text); });
}

std::unique_ptr<IControlPeer> TEdit::CreatePeer(IWidgetSet& widget_set, IControlPeer& parent) {
  return widget_set.CreateEditPeer(*this, parent);
}

}  // namespace ui
