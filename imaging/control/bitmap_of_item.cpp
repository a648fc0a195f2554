#include "imaging/control/bitmap_of_item.h"

#include "imaging/control/custom_bitmap_item.h"

namespace imaging {

void TBitmapOfItem::DoChange() {
  TBitmap::DoChange();
  is_changed_ = true;
  if (item_ != nullptr) {
    item_->BitmapSizeChanged(Width(), Height());
    item_->Changed();
  }
}

}  // namespace imaging
