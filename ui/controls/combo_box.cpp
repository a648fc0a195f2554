#include "ui/controls/combo_box.h"

#include "ui/peers/control_peer.h"
#include "ui/peers/user_event.h"
#include "ui/peers/widget_set.h"

namespace ui {

IComboBoxPeer* TComboBox::ListPeer() const {
  return static_cast<IComboBoxPeer*>(Peer());  // made by CreatePeer below
}

void TComboBox::AddItem(const std::string& text) {
  items_.push_back(text);
  if (IComboBoxPeer* peer = ListPeer())
    peer->AddItem(text);
}

void TComboBox::SetItemIndex(int index) {
  if (index < 0 || index >= Count())
    index = -1;
  if (index == item_index_)
    return;
  item_index_ = index;
  if (IComboBoxPeer* peer = ListPeer())
    peer->SetItemIndex(item_index_);
}

std::string TComboBox::Text() const {
  return item_index_ >= 0 ? items_[static_cast<std::size_t>(item_index_)] : std::string();
}

void TComboBox::PeerItemChosen(int index) {
  RunUserEvent([&] {
    if (index < 0 || index >= Count() || index == item_index_ || !EffectivelyEnabled())
      return;
    item_index_ = index;
    if (on_change_)
      on_change_(this);
  });
}

std::unique_ptr<IControlPeer> TComboBox::CreatePeer(IWidgetSet& widget_set, IControlPeer& parent) {
  return widget_set.CreateComboBoxPeer(*this, parent);
}

void TComboBox::PeerCreated() {
  IComboBoxPeer* peer = ListPeer();
  for (const std::string& item : items_)
    peer->AddItem(item);
  peer->SetItemIndex(item_index_);
}

}  // namespace ui
