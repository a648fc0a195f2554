#pragma once

#include <vector>

#include "imaging/control/rect_f.h"

namespace ui {

class TControl;
class TForm;
class IControlPeer;

// Something that holds child controls and lays them out in its client area: the form and every
// control (a layout holds the window's buttons, a button holds none). The children are listed
// in creation order, which is also their drawing order (later ones above earlier ones). The
// list does not own them: the form owns every control as a component.
// Main thread only.
class TContainer {
 public:
  TContainer() = default;
  TContainer(const TContainer&) = delete;
  TContainer& operator=(const TContainer&) = delete;
  virtual ~TContainer();

  const std::vector<TControl*>& Controls() const { return controls_; }

  // The area the children are placed in, in this container's own coordinates.
  virtual imaging::TRectF ClientRect() const = 0;
  // The native side the children's native sides are placed into; null before it exists.
  virtual IControlPeer* ContainerPeer() const = 0;
  // The form this container lies on (itself for a form); null when it lies on none.
  virtual TForm* ParentForm() = 0;

  // Carries out the children's alignments again: first every `MostBottom` child is docked to
  // the bottom edge of the area left so far, across its whole width, keeping its height; then
  // every `Center` child keeps its size and is centred in what is left (offsets truncated
  // toward 0, so a child larger than the area reaches past its edges). Children without
  // alignment stay where they are. Then every child hears of the pass (ParentRealigned). Not
  // re-entrant: a child's change made by this pass does not start another one.
  void Realign();

 private:
  friend class TControl;
  void AddControl(TControl* control);
  void RemoveControl(TControl* control);

  std::vector<TControl*> controls_;  // not owning
  bool realigning_ = false;
};

}  // namespace ui
