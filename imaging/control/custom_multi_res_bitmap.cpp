#include "imaging/control/custom_multi_res_bitmap.h"

#include <algorithm>

#include "imaging/imaging_errors.h"
#include "runtime/exception.h"
#include "runtime/text.h"

namespace imaging {

TCustomMultiResBitmap::TCustomMultiResBitmap(runtime::TComponent* owner) : owner_(owner) {}

TCustomMultiResBitmap::~TCustomMultiResBitmap() {
  // Items go away silently: no change reports from a collection being destroyed.
  destroying_ = true;
  while (!items_.empty())
    items_.pop_back();
}

TCustomBitmapItem& TCustomMultiResBitmap::Items(int index) const {
  if (index < 0 || index >= Count()) {
    throw runtime::EArgumentOutOfRangeException(
        runtime::Format("List index out of bounds (%d)", index));
  }
  return *items_[static_cast<std::size_t>(index)];
}

TCustomBitmapItem& TCustomMultiResBitmap::AppendItem(std::unique_ptr<TCustomBitmapItem> item) {
  items_.push_back(std::move(item));
  return *items_.back();
}

TCustomBitmapItem& TCustomMultiResBitmap::Add() {
  return AppendItem(CreateItem());
}

TCustomBitmapItem& TCustomMultiResBitmap::AddScaled(float scale) {
  // A new item starts at 1.0, where SetScale(1.0) would change nothing: test that case here.
  if (ItemByScale(scale, true, true) != nullptr) {
    throw EMultiResBitmap(
        runtime::Format("Duplicate scale value %s", ScaleText(RoundScale(scale)).c_str()));
  }
  TCustomBitmapItem& item = Add();
  try {
    item.SetScale(scale);
  } catch (...) {
    // A refused scale leaves no stray item of the default scale behind.
    Delete(Count() - 1);
    throw;
  }
  return item;
}

void TCustomMultiResBitmap::Delete(int index) {
  Items(index);  // range check
  std::unique_ptr<TCustomBitmapItem> item = std::move(items_[static_cast<std::size_t>(index)]);
  items_.erase(items_.begin() + index);
  item->ReleaseBitmap();  // while the item still knows its collection
  item.reset();
  Changed();
}

void TCustomMultiResBitmap::Clear() {
  if (items_.empty())
    return;
  while (!items_.empty()) {
    std::unique_ptr<TCustomBitmapItem> item = std::move(items_.back());
    items_.pop_back();
    item->ReleaseBitmap();
  }
  Changed();
}

void TCustomMultiResBitmap::Changed() {
  if (update_count_ == 0 && !destroying_)
    Update(nullptr);
}

TCustomBitmapItem* TCustomMultiResBitmap::ItemByScale(float scale, bool exact_match,
                                                      bool include_empty) const {
  float s = RoundScale(scale);
  if (!exact_match) {
    std::vector<float> scales;
    for (const auto& item : items_) {
      if (!include_empty && item->IsEmpty())
        continue;
      const float v = item->Scale();
      if (std::none_of(scales.begin(), scales.end(), [v](float x) { return SameScale(x, v); })) {
        scales.push_back(v);
      }
    }
    std::sort(scales.begin(), scales.end());
    if (!scales.empty()) {
      std::size_t i = 0;
      while (i < scales.size() && !(scales[i] > s))
        ++i;
      if (i == scales.size())
        i = scales.size() - 1;
      if (i > 0 && !(s > scales[i - 1] + (scales[i] - scales[i - 1]) / 5))
        --i;
      s = scales[i];
    }
  }
  for (const auto& item : items_) {
    if (SameScale(item->Scale(), s) && (include_empty || !item->IsEmpty()))
      return item.get();
  }
  return nullptr;
}

void TCustomMultiResBitmap::EndUpdate() {
  if (update_count_ == 0)
    return;
  if (--update_count_ == 0)
    Update(nullptr);
}

void TCustomMultiResBitmap::Assign(const TCustomMultiResBitmap& source) {
  if (&source == this)
    return;
  BeginUpdate();
  try {
    Clear();
    for (const auto& source_item : source.items_)
      Add().Assign(*source_item);
    fixed_ = source.fixed_;
    width_ = source.width_;
    height_ = source.height_;
    size_kind_ = source.size_kind_;
    transparent_color_ = source.transparent_color_;
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

std::unique_ptr<TCustomBitmapItem> TCustomMultiResBitmap::CreateItem() {
  return std::make_unique<TCustomBitmapItem>(this);
}

void TCustomMultiResBitmap::Update(TCustomBitmapItem* /*item*/) {}

void TCustomMultiResBitmap::BitmapReleased(TCustomBitmapItem& /*item*/) {}

TFixedMultiResBitmap::TFixedMultiResBitmap(runtime::TComponent* owner,
                                           const std::vector<TScaleEntry>& scales)
    : TCustomMultiResBitmap(owner) {
  for (const TScaleEntry& entry : scales) {
    // Not through the virtual CreateItem: it is not dispatched to descendants yet.
    auto item = std::make_unique<TFixedBitmapItem>(this);
    item->SetScale(entry.scale);
    item->SetFixed(true);
    AppendItem(std::move(item));
  }
}

std::unique_ptr<TCustomBitmapItem> TFixedMultiResBitmap::CreateItem() {
  return std::make_unique<TFixedBitmapItem>(this);
}

}  // namespace imaging
