#include "ui/layout.h"

#include "ui/control_peer.h"
#include "ui/widget_set.h"

namespace ui {

std::unique_ptr<IControlPeer> TLayout::CreatePeer(IWidgetSet& widget_set, IControlPeer& parent) {
  return widget_set.CreateLayoutPeer(*this, parent);
}

}  // namespace ui
