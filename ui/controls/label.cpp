#include "ui/controls/label.h"

#include <algorithm>

#include "ui/peers/control_peer.h"
#include "ui/peers/widget_set.h"

namespace ui {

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
  const imaging::TPointF size = WidgetSet().MeasureLabelText(Text());
  float width = size.X;
  if (Parent() != nullptr)
    width = std::min(width, std::max(Parent()->ClientRect().Right - Left(), 0.0f));
  SetSize(width, size.Y);
}

std::unique_ptr<IControlPeer> TLabel::CreatePeer(IWidgetSet& widget_set, IControlPeer& parent) {
  return widget_set.CreateLabelPeer(*this, parent);
}

void TLabel::PeerCreated() {
  TTextControl::PeerCreated();
  FitText();
}

}  // namespace ui
