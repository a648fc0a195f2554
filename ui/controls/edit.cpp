#include "ui/controls/edit.h"

#include "ui/peers/control_peer.h"
#include "ui/peers/user_event.h"
#include "ui/peers/widget_set.h"

namespace ui {

ITextPeer* TEdit::TextPeer() const {
  return static_cast<ITextPeer*>(Peer());  // made by CreatePeer below
}

void TEdit::SetText(const std::string& text) {
  if (text == text_)
    return;
  text_ = text;
  if (ITextPeer* peer = TextPeer())
    peer->SetText(text_);
}

void TEdit::PeerTextEdited(const std::string& text) {
  RunUserEvent([&] { text_ = text; });
}

std::unique_ptr<IControlPeer> TEdit::CreatePeer(IWidgetSet& widget_set, IControlPeer& parent) {
  return widget_set.CreateEditPeer(*this, parent);
}

void TEdit::PeerCreated() {
  TextPeer()->SetText(text_);
}

}  // namespace ui
