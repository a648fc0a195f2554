#include "imaging/control/bounds.h"

namespace imaging {

void TBounds::SetRect(const TRectF& rect) {
  if (rect == rect_)
    return;
  rect_ = rect;
  if (on_change_)
    on_change_(this);
}

bool TBounds::IsEmpty() const {
  return rect_.Left == 0 && rect_.Top == 0 && rect_.Right == 0 && rect_.Bottom == 0;
}

}  // namespace imaging
