#include "ui/controls/container.h"

#include <algorithm>

#include "ui/controls/control.h"

namespace ui {

TContainer::~TContainer() {
  // Children that outlive their parent no longer point to it.
  for (TControl* control : controls_)
    control->parent_ = nullptr;
}

void TContainer::AddControl(TControl* control) {
  controls_.push_back(control);
}

void TContainer::RemoveControl(TControl* control) {
  controls_.erase(std::remove(controls_.begin(), controls_.end(), control), controls_.end());
}

void TContainer::Realign() {
  if (realigning_)
    return;
  realigning_ = true;
  struct TReset {
    bool& flag;
    ~TReset() { flag = false; }
  } reset{realigning_};

  imaging::TRectF area = ClientRect();
  for (TControl* control : controls_) {
    if (control->Align() != TAlignLayout::MostBottom)
      continue;
    const float height = control->Height();
    control->SetBounds(area.Left, area.Bottom - height, area.Width(), height);
    area.Bottom -= height;
  }
  for (TControl* control : controls_) {
    if (control->Align() != TAlignLayout::Center)
      continue;
    const imaging::TPointF at =
        imaging::AlignCenterPosition(area, control->Width(), control->Height());
    control->SetBounds(at.X, at.Y, control->Width(), control->Height());
  }
  for (TControl* control : controls_)
    control->ParentRealigned();
}

}  // namespace ui
