#pragma once

#include <string_view>

#include "imaging/bitmap/bitmap.h"

namespace imaging {

class TCustomBitmapItem;

// The bitmap of a multi-resolution bitmap's item. Every change is passed on: OnChange first,
// then the item learns the new size and reports the change to its collection, which is how the
// image control learns that it must repaint. Main thread only.
class TBitmapOfItem : public TBitmap {
 public:
  explicit TBitmapOfItem(TCustomBitmapItem* item) : item_(item) {}

  std::string_view ClassName() const override { return "TBitmapOfItem"; }

  // TBitmap::DoChange, then marks the bitmap changed, copies its size into the item and lets
  // the item report the change.
  void DoChange() override;

  TCustomBitmapItem* BitmapItem() const { return item_; }
  // Set at every change; cleared by whoever consumes it.
  bool IsChanged() const { return is_changed_; }
  void SetIsChanged(bool value) { is_changed_ = value; }

 private:
  TCustomBitmapItem* item_;  // not owning: the item owns this bitmap
  bool is_changed_ = false;
};

}  // namespace imaging
