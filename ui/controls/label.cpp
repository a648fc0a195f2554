#include "ui/controls/label.h"

#include "ui/peers/control_peer.h"
#include "ui/peers/widget_set.h"

namespace ui {

ITextPeer* TLabel::TextPeer() const {
  return static_cast<ITextPeer*>(Peer());  // made by CreatePeer below
}

void TLabel::SetText(const std::string& text) {
  if (text == text_)
    return;
  text_ = text;
  if (ITextPeer* peer = TextPeer())
    peer->SetText(text_);
  FitText();
}

void TLabel::SetAutoSize(bool auto_size) {
  if (auto_size == auto_size_)
    return;
  auto_size_ = auto_size;
  FitText();
}

void TLabel::SetWordWrap(bool word_wrap) {
  if (word_wrap == word_wrap_)
    return;
  word_wrap_ = word_wrap;
  FitText();
}

void TLabel::FitText() {
  // A wrapping label keeps its width and lets the text flow; only one-line labels fit it.
  if (!auto_size_ || word_wrap_)
    return;
  const imaging::TPointF size = WidgetSet().MeasureLabelText(text_);
  SetSize(size.X, size.Y);
}

std::unique_ptr<IControlPeer> TLabel::CreatePeer(IWidgetSet& widget_set, IControlPeer& parent) {
  return widget_set.CreateLabelPeer(*this, parent);
}

void TLabel::PeerCreated() {
  TextPeer()->SetText(text_);
  FitText();
}

}  // namespace ui
