#include "ui/controls/layout.h"

#include "ui/peers/control_peer.h"
#include "ui/peers/widget_set.h"

namespace ui {

std::unique_ptr<IControlPeer> TLayout::CreatePeer(IWidgetSet& widget_set, IControlPeer& parent) {
  return widget_set.CreateLayoutPeer(*this, parent);
}

}  // namespace ui
