#include "ui/controls/text_control.h"

#include "ui/peers/control_peer.h"

namespace ui {

ITextPeer* TTextControl::TextPeer() const {
  return static_cast<ITextPeer*>(Peer());  // the derived control's CreatePeer makes one
}

void TTextControl::SetText(const std::string& text) {
  if (text == text_)
    return;
  text_ = text;
  if (ITextPeer* peer = TextPeer())
    peer->SetText(text_);
  TextChanged();
}

void TTextControl::PeerCreated() {
  TextPeer()->SetText(text_);
}

}  // namespace ui
