#pragma once

#include <string_view>

#include "imaging/control/custom_multi_res_bitmap.h"

namespace imaging {

class TImage;

// The image control's multi-resolution bitmap: passes item changes on to its image so that
// the control repaints when the item it shows (or could show) changes. Main thread only.
class TImageMultiResBitmap : public TFixedMultiResBitmap {
 public:
  // `owner` is the owning image control (not owning back-pointer).
  explicit TImageMultiResBitmap(runtime::TComponent* owner) : TFixedMultiResBitmap(owner) {}

  std::string_view ClassName() const override { return "TImageMultiResBitmap"; }

  // The owning image, found from the owner on first need; null when the owner is none.
  TImage* Image();

 protected:
  // Nothing without an image or while it loads or is destroyed. A change of the whole
  // collection or of the item of the shown scale: the image's DoChanged. Another item: the
  // shown bitmap is looked up again, and DoChanged follows only when that item is now shown.
  void Update(TCustomBitmapItem* item) override;
  // Forgets the image's shown bitmap when it is the one being freed.
  void BitmapReleased(TCustomBitmapItem& item) override;

 private:
  TImage* image_ = nullptr;  // not owning
  bool image_looked_up_ = false;
};

}  // namespace imaging
