#include "imaging/control/custom_bitmap_item.h"

#include <algorithm>

#include "imaging/codecs/bitmap_files.h"
#include "imaging/control/bitmap_of_item.h"
#include "imaging/control/bitmap_scales.h"
#include "imaging/control/custom_multi_res_bitmap.h"
#include "imaging/imaging_errors.h"
#include "runtime/stream.h"
#include "runtime/text.h"

namespace imaging {

namespace {

std::uint16_t ClampDimension(std::int32_t value) {
  return static_cast<std::uint16_t>(std::clamp<std::int32_t>(value, 0, 0xFFFF));
}

}  // namespace

TCustomBitmapItem::TCustomBitmapItem(TCustomMultiResBitmap* collection)
    : multi_res_bitmap_(collection) {}

TCustomBitmapItem::~TCustomBitmapItem() {
  ReleaseBitmap();
}

void TCustomBitmapItem::SetScale(float value) {
  const float scale = RoundScale(value);
  if (SameScale(scale, scale_))
    return;
  if (fixed_) {
    throw EMultiResBitmap(
        runtime::Format("The \"%s\" cannot be modified (Fixed = True)", "BitmapItem"));
  }
  if (!(scale > 0) || scale > kMaxBitmapItemScale) {
    throw EMultiResBitmap(runtime::Format("Value must be between %d and %d", 0,
                                          static_cast<int>(kMaxBitmapItemScale)));
  }
  if (multi_res_bitmap_ != nullptr) {
    for (int i = 0; i < multi_res_bitmap_->Count(); ++i) {
      const TCustomBitmapItem& other = multi_res_bitmap_->Items(i);
      if (&other != this && SameScale(other.scale_, scale)) {
        throw EMultiResBitmap(
            runtime::Format("Duplicate scale value %s", ScaleText(scale).c_str()));
      }
    }
  }
  scale_ = scale;
  if (bitmap_)
    bitmap_->SetBitmapScale(scale);
  Changed();
}

TBitmapOfItem& TCustomBitmapItem::Bitmap() {
  if (!dormant_)
    return *bitmap_;
  // Link the bitmap first, as the awake state, so that changes raised while loading find the
  // item awake and do not try to wake it again.
  bitmap_ = std::make_unique<TBitmapOfItem>(this);
  bitmap_->SetBitmapScale(scale_);
  dormant_ = false;
  if (stream_ && stream_->Size() > 0) {
    try {
      stream_->SetPosition(0);
      LoadFromStream(*bitmap_, *stream_);
    } catch (...) {
      // Keep the picture data: the item goes back to sleep as it was.
      ReleaseBitmap();
      dormant_ = true;
      throw;
    }
  }
  stream_.reset();
  return *bitmap_;
}

void TCustomBitmapItem::SetBitmap(const TBitmap* value) {
  Bitmap().Assign(value);
}

bool TCustomBitmapItem::IsEmpty() const {
  if (dormant_)
    return !stream_ || stream_->Size() == 0;
  return !bitmap_ || bitmap_->IsEmpty();
}

void TCustomBitmapItem::SetDormant(bool dormant) {
  if (dormant == dormant_)
    return;
  if (!dormant) {
    Bitmap();
    return;
  }
  std::unique_ptr<runtime::TMemoryStream> stream;
  if (!bitmap_->IsEmpty()) {
    stream = std::make_unique<runtime::TMemoryStream>();
    SaveToStream(*bitmap_, *stream);  // raises when it cannot; the item stays awake
  }
  ReleaseBitmap();
  stream_ = std::move(stream);
  dormant_ = true;
}

void TCustomBitmapItem::LoadPictureData(runtime::TStream& source) {
  auto stream = std::make_unique<runtime::TMemoryStream>();
  stream->LoadFromStream(source);
  ReleaseBitmap();
  stream_ = std::move(stream);
  dormant_ = true;
  Changed();
}

void TCustomBitmapItem::Assign(const TCustomBitmapItem& source) {
  if (&source == this)
    return;
  scale_ = source.scale_;
  fixed_ = source.fixed_;
  file_name_ = source.file_name_;
  if (!source.dormant_) {
    Bitmap().Assign(source.bitmap_.get());
    bitmap_->SetBitmapScale(scale_);
    return;
  }
  auto stream = std::make_unique<runtime::TMemoryStream>();
  if (source.stream_ && source.stream_->Size() > 0) {
    stream->WriteBuffer(source.stream_->Memory(), source.stream_->Size());
    stream->SetPosition(0);
  }
  ReleaseBitmap();
  stream_ = std::move(stream);
  dormant_ = true;
  width_ = source.width_;
  height_ = source.height_;
  Changed();
}

void TCustomBitmapItem::Changed() {
  TCustomMultiResBitmap* collection = multi_res_bitmap_;
  if (collection == nullptr || collection->destroying_)
    return;
  const runtime::TComponent* owner = collection->Owner();
  if (owner != nullptr && (owner->Loading() || owner->Destroying()))
    return;
  if (collection->UpdateCount() > 0)
    return;
  collection->Update(this);
}

void TCustomBitmapItem::BitmapSizeChanged(std::int32_t width, std::int32_t height) {
  width_ = ClampDimension(width);
  height_ = ClampDimension(height);
}

void TCustomBitmapItem::ReleaseBitmap() {
  if (!bitmap_)
    return;
  if (multi_res_bitmap_ != nullptr)
    multi_res_bitmap_->BitmapReleased(*this);
  bitmap_.reset();
}

}  // namespace imaging
