#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "imaging/control/bitmap_scales.h"
#include "imaging/control/custom_bitmap_item.h"
#include "runtime/component.h"
#include "runtime/object.h"

namespace imaging {

// How a multi-resolution bitmap sizes pictures loaded from files.
enum class TSizeKind : std::uint8_t { Custom, Default, Source };

// An owned collection of bitmap items, one per display scale, and the lookup of the item that
// suits a scale. Its owner is the component whose state (loading, destroying) decides whether
// item changes are passed on. Main thread only.
class TCustomMultiResBitmap : public runtime::TObject {
 public:
  // No transparent colour.
  static constexpr std::uint32_t kNoTransparentColor = 0x1FFFFFFF;

  // `owner` is the component the collection belongs to (not owning); may be null.
  explicit TCustomMultiResBitmap(runtime::TComponent* owner);
  TCustomMultiResBitmap(const TCustomMultiResBitmap&) = delete;
  TCustomMultiResBitmap& operator=(const TCustomMultiResBitmap&) = delete;
  ~TCustomMultiResBitmap() override;

  std::string_view ClassName() const override { return "TCustomMultiResBitmap"; }

  runtime::TComponent* Owner() const { return owner_; }  // not owning
  int Count() const { return static_cast<int>(items_.size()); }
  TCustomBitmapItem& Items(int index) const;

  // Appends a new item (scale 1.0, dormant, empty). Nothing visible changes, so nothing is
  // reported.
  TCustomBitmapItem& Add();
  // Appends a new item and gives it `scale` (TCustomBitmapItem::SetScale). When the scale is
  // refused the new item is removed again before the error goes on.
  TCustomBitmapItem& AddScaled(float scale);
  // Removes and destroys the item at `index`, then reports the change.
  void Delete(int index);
  // Removes every item, then reports the change.
  void Clear();

  // The item for `scale` (rounded to 3 decimals). ExactMatch: the first item of that scale
  // (within 0.0001). Otherwise the nearest registered scale among the items: the lower
  // neighbour serves until the request lies more than one fifth of the way to the upper one.
  // Empty items take part only when `include_empty`. Null when none fits.
  TCustomBitmapItem* ItemByScale(float scale, bool exact_match, bool include_empty) const;

  // Item changes are held back between BeginUpdate and the matching EndUpdate, which reports
  // one change of the whole collection.
  void BeginUpdate() { ++update_count_; }
  void EndUpdate();
  int UpdateCount() const { return update_count_; }

  // Replaces the items with copies of those of `source` and takes its settings.
  virtual void Assign(const TCustomMultiResBitmap& source);

  bool Fixed() const { return fixed_; }
  void SetFixed(bool fixed) { fixed_ = fixed; }
  std::uint16_t Width() const { return width_; }
  std::uint16_t Height() const { return height_; }
  void SetSize(std::uint16_t width, std::uint16_t height) {
    width_ = width;
    height_ = height;
  }
  TSizeKind SizeKind() const { return size_kind_; }
  void SetSizeKind(TSizeKind kind) { size_kind_ = kind; }
  std::uint32_t TransparentColor() const { return transparent_color_; }
  void SetTransparentColor(std::uint32_t color) { transparent_color_ = color; }

 protected:
  // Makes the item objects of this collection.
  virtual std::unique_ptr<TCustomBitmapItem> CreateItem();
  // A change of `item`, or of the whole collection when null.
  virtual void Update(TCustomBitmapItem* item);
  // Called before the awake bitmap of `item` is freed (the item goes to sleep or away).
  virtual void BitmapReleased(TCustomBitmapItem& item);

  // Appends an item made by the given factory result; no change is reported.
  TCustomBitmapItem& AppendItem(std::unique_ptr<TCustomBitmapItem> item);

 private:
  friend class TCustomBitmapItem;

  // A change of the whole collection, held back inside BeginUpdate/EndUpdate.
  void Changed();

  runtime::TComponent* owner_;  // not owning
  std::vector<std::unique_ptr<TCustomBitmapItem>> items_;
  int update_count_ = 0;
  bool destroying_ = false;
  bool fixed_ = false;
  std::uint16_t width_ = 0;
  std::uint16_t height_ = 0;
  TSizeKind size_kind_ = TSizeKind::Custom;
  std::uint32_t transparent_color_ = kNoTransparentColor;
};

// A multi-resolution bitmap made with one fixed item per registered scale.
class TFixedMultiResBitmap : public TCustomMultiResBitmap {
 public:
  explicit TFixedMultiResBitmap(runtime::TComponent* owner,
                                const std::vector<TScaleEntry>& scales = RegisteredScales());

  std::string_view ClassName() const override { return "TFixedMultiResBitmap"; }

 protected:
  // TFixedBitmapItem objects.
  std::unique_ptr<TCustomBitmapItem> CreateItem() override;
};

}  // namespace imaging
