#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "runtime/object.h"

namespace runtime {
class TMemoryStream;
class TStream;
}  // namespace runtime

namespace imaging {

class TBitmap;
class TBitmapOfItem;
class TCustomMultiResBitmap;

// One picture of a multi-resolution bitmap, meant for one display scale. An item is dormant
// (its picture kept as PNG data in a memory stream, or nothing) or awake (a live bitmap).
// Reading Bitmap wakes it; SetDormant(true) puts it back to sleep. The collection owns its
// items; an item owns its bitmap while awake and its stream while dormant. Main thread only.
class TCustomBitmapItem : public runtime::TObject {
 public:
  // `collection` owns the item (not owning back-pointer); may be null for a free item.
  explicit TCustomBitmapItem(TCustomMultiResBitmap* collection);
  TCustomBitmapItem(const TCustomBitmapItem&) = delete;
  TCustomBitmapItem& operator=(const TCustomBitmapItem&) = delete;
  ~TCustomBitmapItem() override;

  std::string_view ClassName() const override { return "TCustomBitmapItem"; }

  float Scale() const { return scale_; }
  // Rounded to 3 decimals; the same scale does nothing. Raises EMultiResBitmap on a fixed item
  // ("The "BitmapItem" cannot be modified (Fixed = True)"), outside (0, 100] ("Value must be
  // between 0 and 100") and when another item of the collection has it ("Duplicate scale value
  // (2.000)"); the item is unchanged then. Otherwise stores it, gives it to an awake bitmap as
  // BitmapScale and reports a change.
  void SetScale(float value);

  // The item's bitmap, waking the item. When the dormant picture cannot be decoded the error
  // is raised and the item stays dormant with its data.
  TBitmapOfItem& Bitmap();
  // The bitmap while awake, without waking the item; null while dormant (not owning).
  TBitmapOfItem* AwakeBitmap() const { return bitmap_.get(); }
  // Assign of `value` into Bitmap().
  void SetBitmap(const TBitmap* value);

  // Dormant: no bytes in the stream. Awake: the bitmap is empty.
  bool IsEmpty() const;
  bool Dormant() const { return dormant_; }
  // true: a non-empty bitmap is saved as PNG into a new stream and freed (when saving fails
  // the error is raised and the item stays awake). false: the same as reading Bitmap.
  void SetDormant(bool dormant);
  // The PNG data of a dormant item (null when awake or when there is none).
  runtime::TMemoryStream* Stream() const { return stream_.get(); }
  // Replaces the picture with the bytes of `source` from its start (picture file data, as a
  // stored layout holds it) and leaves the item dormant; an empty source empties the item.
  void LoadPictureData(runtime::TStream& source);

  bool Fixed() const { return fixed_; }
  void SetFixed(bool fixed) { fixed_ = fixed; }
  const std::string& FileName() const { return file_name_; }
  void SetFileName(std::string file_name) { file_name_ = std::move(file_name); }
  // The bitmap's size as last reported by the bitmap.
  std::uint16_t Width() const { return width_; }
  std::uint16_t Height() const { return height_; }

  TCustomMultiResBitmap* MultiResBitmap() const { return multi_res_bitmap_; }  // not owning

  // Copies scale, fixed flag, file name and picture of `source` (an awake source's bitmap is
  // shared, a dormant one's data copied). No checks: the source's values are valid already.
  void Assign(const TCustomBitmapItem& source);

  // Reports a change of this item to its collection unless the owning component is loading or
  // being destroyed or the collection is inside BeginUpdate/EndUpdate.
  void Changed();

 private:
  friend class TBitmapOfItem;
  friend class TCustomMultiResBitmap;

  // Called by the item's bitmap at each change.
  void BitmapSizeChanged(std::int32_t width, std::int32_t height);
  // Frees the awake bitmap, telling the collection first.
  void ReleaseBitmap();

  bool fixed_ = false;
  bool dormant_ = true;
  std::unique_ptr<TBitmapOfItem> bitmap_;
  std::unique_ptr<runtime::TMemoryStream> stream_;
  TCustomMultiResBitmap* multi_res_bitmap_;  // not owning: the collection owns the item
  float scale_ = 1.0f;
  std::string file_name_;
  std::uint16_t width_ = 0;
  std::uint16_t height_ = 0;
};

// The item class of fixed multi-resolution bitmaps and of the image control.
class TFixedBitmapItem : public TCustomBitmapItem {
 public:
  using TCustomBitmapItem::TCustomBitmapItem;
  std::string_view ClassName() const override { return "TFixedBitmapItem"; }
};

}  // namespace imaging
