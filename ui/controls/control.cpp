#include "ui/controls/control.h"

#include <algorithm>

#include "runtime/exception.h"
#include "ui/peers/control_peer.h"
#include "ui/peers/widget_set.h"

namespace ui {

TControl::TControl(float width, float height) : bounds_(0, 0, width, height) {}

TControl::~TControl() {
  BeginDestruction();
  DestroyPeers();
  if (parent_ != nullptr)
    parent_->RemoveControl(this);
  parent_ = nullptr;
}

TForm* TControl::ParentForm() {
  return parent_ != nullptr ? parent_->ParentForm() : nullptr;
}

void TControl::SetParent(TContainer* parent) {
  if (parent == parent_)
    return;
  for (const TContainer* p = parent; p != nullptr;) {
    if (p == this)
      throw runtime::EInvalidOperation("A control cannot be its own parent");
    const auto* control = dynamic_cast<const TControl*>(p);
    p = control != nullptr ? control->Parent() : nullptr;
  }
  DestroyPeers();
  TContainer* old_parent = parent_;
  if (old_parent != nullptr)
    old_parent->RemoveControl(this);
  parent_ = parent;
  if (parent_ != nullptr)
    parent_->AddControl(this);
  if (old_parent != nullptr)
    old_parent->Realign();
  if (parent_ != nullptr) {
    parent_->Realign();
    if (parent_->ContainerPeer() != nullptr)
      CreatePeers(WidgetSet());
  }
}

void TControl::SetBounds(float left, float top, float width, float height) {
  const imaging::TRectF bounds(left, top, left + std::max(width, 0.0f),
                               top + std::max(height, 0.0f));
  if (bounds == bounds_)
    return;
  const bool resized = bounds.Width() != bounds_.Width() || bounds.Height() != bounds_.Height();
  bounds_ = bounds;
  if (peer_)
    peer_->SetBounds(bounds_);
  if (resized) {
    Realign();
    Resized();
  }
  if (parent_ != nullptr && (resized || align_ != TAlignLayout::None))
    parent_->Realign();
}

void TControl::SetAlign(TAlignLayout align) {
  if (align == align_)
    return;
  align_ = align;
  if (parent_ != nullptr)
    parent_->Realign();
}

void TControl::SetEnabled(bool enabled) {
  if (enabled == enabled_)
    return;
  enabled_ = enabled;
  UpdateEnabled();
}

bool TControl::EffectivelyEnabled() const {
  for (const TControl* control = this; control != nullptr;
       control = dynamic_cast<const TControl*>(control->parent_)) {
    if (!control->enabled_)
      return false;
  }
  return true;
}

void TControl::UpdateEnabled() {
  if (peer_)
    peer_->SetEnabled(EffectivelyEnabled());
  for (TControl* child : Controls())
    child->UpdateEnabled();
}

void TControl::SetFocus() {
  if (!CanFocus() || !EffectivelyEnabled() || !peer_)
    return;
  peer_->SetFocus();
}

bool TControl::IsFocused() const {
  return peer_ && peer_->HasFocus();
}

void TControl::CreatePeers(IWidgetSet& widget_set) {
  if (parent_ == nullptr)
    return;
  IControlPeer* parent_peer = parent_->ContainerPeer();
  if (parent_peer == nullptr)
    return;
  if (!peer_) {
    peer_ = CreatePeer(widget_set, *parent_peer);
    peer_->SetBounds(bounds_);
    peer_->SetEnabled(EffectivelyEnabled());
    PeerCreated();
  }
  for (TControl* child : Controls())
    child->CreatePeers(widget_set);
}

void TControl::PushBounds() {
  if (peer_)
    peer_->SetBounds(bounds_);
  for (TControl* child : Controls())
    child->PushBounds();
  Resized();
}

void TControl::DestroyPeers() {
  for (TControl* child : Controls())
    child->DestroyPeers();
  peer_.reset();
}

}  // namespace ui
