#include "imaging/control/image_multi_res_bitmap.h"

#include "imaging/control/bitmap_of_item.h"
#include "imaging/control/image.h"

namespace imaging {

TImage* TImageMultiResBitmap::Image() {
  if (!image_looked_up_) {
    image_ = dynamic_cast<TImage*>(Owner());
    image_looked_up_ = true;
  }
  return image_;
}

void TImageMultiResBitmap::Update(TCustomBitmapItem* item) {
  TImage* image = Image();
  if (image == nullptr || image->Loading() || image->Destroying())
    return;
  if (item == nullptr || SameScale(item->Scale(), image->current_scale_)) {
    image->DoChanged();
    return;
  }
  image->UpdateCurrentBitmap();
  if (SameScale(item->Scale(), image->current_scale_))
    image->DoChanged();
}

void TImageMultiResBitmap::BitmapReleased(TCustomBitmapItem& item) {
  TImage* image = Image();
  if (image == nullptr || item.AwakeBitmap() == nullptr)
    return;
  if (image->current_bitmap_ == item.AwakeBitmap()) {
    image->current_bitmap_ = nullptr;
    image->current_scale_ = 0;
  }
}

}  // namespace imaging
