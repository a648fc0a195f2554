#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "imaging/control/rect_f.h"
#include "runtime/component.h"
#include "ui/controls/container.h"

namespace ui {

class IControlPeer;
class IWidgetSet;

// How a control is placed by its parent (see TContainer::Realign).
enum class TAlignLayout : std::uint8_t { None, MostBottom, Center };

// Touch gestures a control reacts to. Stored with the layout; neither target has a gesture
// engine, so they change nothing.
enum class TInteractiveGesture : std::uint8_t { LongTap = 1, DoubleTap = 2 };
using TInteractiveGestures = std::uint8_t;  // a set of TInteractiveGesture bits

// The event type of clicks, changes and the form's life-cycle events.
using TNotifyEvent = std::function<void(runtime::TObject* sender)>;

// A visual control: a rectangle in its parent's client area, in logical pixels, with an
// alignment, an enabled state and a tab position. The portable object holds every property;
// its native side (the peer, made by the widget set once the form shows) mirrors them and
// reports what the user does. The form owns its controls (as components); the parent only
// lists them.
// Main thread only.
class TControl : public runtime::TComponent, public TContainer {
 public:
  TControl(float width, float height);
  ~TControl() override;

  std::string_view ClassName() const override { return "TControl"; }

  const std::string& Name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }

  // The container this control lies in (not owning); null when none.
  TContainer* Parent() const { return parent_; }
  // Moves the control to the end of `parent`'s children (null takes it out) and realigns
  // both parents. A native side of the control made for the old parent is dropped.
  void SetParent(TContainer* parent);

  float Left() const { return bounds_.Left; }
  float Top() const { return bounds_.Top; }
  float Width() const { return bounds_.Width(); }
  float Height() const { return bounds_.Height(); }
  imaging::TRectF BoundsRect() const { return bounds_; }
  // Position relative to the parent's client area, size; negative sizes count as 0. A change
  // of the size realigns the control's own children and, like any change of an aligned
  // control, its parent's.
  void SetBounds(float left, float top, float width, float height);
  void SetPosition(float left, float top) { SetBounds(left, top, Width(), Height()); }
  void SetSize(float width, float height) { SetBounds(Left(), Top(), width, height); }
  void SetWidth(float width) { SetBounds(Left(), Top(), width, Height()); }
  void SetHeight(float height) { SetBounds(Left(), Top(), Width(), height); }

  TAlignLayout Align() const { return align_; }
  void SetAlign(TAlignLayout align);

  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  // Enabled, and so is every parent control.
  bool EffectivelyEnabled() const;

  // Position among the siblings in keyboard focus order; -1: the control takes no part in it.
  int TabOrder() const { return tab_order_; }
  void SetTabOrder(int tab_order) { tab_order_ = tab_order; }
  // Whether this kind of control can hold keyboard focus (labels and images cannot).
  virtual bool CanFocus() const { return false; }
  // Gives the control keyboard focus when it can take it (enabled, on a shown form).
  void SetFocus();
  bool IsFocused() const;

  TInteractiveGestures InteractiveGestures() const { return gestures_; }
  void SetInteractiveGestures(TInteractiveGestures gestures) { gestures_ = gestures; }

  // TContainer
  imaging::TRectF ClientRect() const override { return {0, 0, Width(), Height()}; }
  IControlPeer* ContainerPeer() const override { return peer_.get(); }
  TForm* ParentForm() override;

  // The native side, null before the form has shown (not owning for the caller).
  IControlPeer* Peer() const { return peer_.get(); }
  // Makes the native side of this control in its parent's and then those of its children.
  void CreatePeers(IWidgetSet& widget_set);
  // Drops the native sides of the children and then this control's.
  void DestroyPeers();
  // Hands the native sides of this control and its children their bounds again (the window's
  // scale changed), and redraws what paints itself.
  void PushBounds();

 protected:
  // Makes the native side inside `parent`.
  virtual std::unique_ptr<IControlPeer> CreatePeer(IWidgetSet& widget_set,
                                                   IControlPeer& parent) = 0;
  // The native side exists: hand it the properties it does not get from the base.
  virtual void PeerCreated() {}
  // The size changed (after the children were realigned).
  virtual void Resized() {}
  // The parent has realigned its children (its client area may have changed).
  virtual void ParentRealigned() {}
  // Pushes the enabled state to the native sides of this control and its children.
  void UpdateEnabled();

 private:
  friend class TContainer;

  std::string name_;
  TContainer* parent_ = nullptr;  // not owning
  imaging::TRectF bounds_;
  TAlignLayout align_ = TAlignLayout::None;
  bool enabled_ = true;
  int tab_order_ = -1;
  TInteractiveGestures gestures_ = 0;
  std::unique_ptr<IControlPeer> peer_;
};

}  // namespace ui
