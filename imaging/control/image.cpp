#include "imaging/control/image.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <typeinfo>

#include "imaging/bitmap/bitmap.h"
#include "imaging/control/bitmap_of_item.h"
#include "imaging/control/canvas.h"
#include "imaging/control/image_multi_res_bitmap.h"
#include "imaging/control/scale_changed_message.h"
#include "runtime/exception.h"
#include "runtime/message_manager.h"
#include "runtime/text.h"

namespace imaging {

TImage::TImage() {
  bitmap_margins_.SetOnChange([this](runtime::TObject*) { DoChanged(); });
  scale_changed_id_ = runtime::TMessageManager::DefaultManager().SubscribeToMessage(
      typeid(TScaleChangedMessage),
      [this](runtime::TObject*, const runtime::TMessageBase&) { ScaleChanged(); });
}

TImage::~TImage() {
  BeginDestruction();
  runtime::TMessageManager::DefaultManager().Unsubscribe(scale_changed_id_);
  current_bitmap_ = nullptr;
  multi_res_bitmap_.reset();
}

void TImage::SetHost(IImageHost* host) {
  host_ = host;
}

TFixedMultiResBitmap* TImage::MultiResBitmap() {
  if (!multi_res_bitmap_made_) {
    multi_res_bitmap_made_ = true;
    multi_res_bitmap_ = CreateMultiResBitmap();
  }
  return multi_res_bitmap_.get();
}

std::unique_ptr<TFixedMultiResBitmap> TImage::CreateMultiResBitmap() {
  return std::make_unique<TImageMultiResBitmap>(this);
}

void TImage::SetMultiResBitmap(const TCustomMultiResBitmap& value) {
  if (TFixedMultiResBitmap* own = MultiResBitmap())
    own->Assign(value);
}

TCustomBitmapItem* TImage::DoGetBitmap(bool include_empty) {
  screen_scale_ = host_ != nullptr ? host_->SceneScale() : 1.0f;
  TFixedMultiResBitmap* collection = MultiResBitmap();
  if (!(screen_scale_ > 0) || collection == nullptr) {
    throw runtime::EInvalidOperation(
        runtime::Format("Instance of \"%s\" not created", std::string(ClassName()).c_str()));
  }
  TCustomBitmapItem* item = collection->ItemByScale(screen_scale_, false, include_empty);
  if (item != nullptr)
    item->Bitmap();  // wakes the item
  return item;
}

TBitmap& TImage::Bitmap() {
  if (TCustomBitmapItem* item = DoGetBitmap(false))
    return item->Bitmap();
  TFixedMultiResBitmap* collection = MultiResBitmap();
  if (TCustomBitmapItem* item = collection->ItemByScale(screen_scale_, true, true)) {
    return item->Bitmap();
  }
  return collection->AddScaled(screen_scale_).Bitmap();
}

void TImage::SetBitmap(const TBitmap* value) {
  Bitmap().Assign(value);
}

void TImage::ReadStoredPicture(std::string_view property_name, runtime::TStream& data) {
  float scale = 0;
  if (property_name == "Bitmap.PNG") {
    scale = 1.0f;
  } else if (property_name == "BitmapHiRes.PNG") {
    scale = 2.0f;
  } else {
    throw runtime::EArgumentException(
        runtime::Format("Unknown stored picture \"%s\"", std::string(property_name).c_str()));
  }
  TFixedMultiResBitmap* collection = MultiResBitmap();
  if (collection == nullptr)
    return;
  TCustomBitmapItem* item = collection->ItemByScale(scale, true, true);
  if (item == nullptr)
    item = &collection->AddScaled(scale);
  item->LoadPictureData(data);
}

void TImage::SetWrapMode(TImageWrapMode mode) {
  if (mode == wrap_mode_)
    return;
  wrap_mode_ = mode;
  Repaint();
}

void TImage::SetMarginWrapMode(TImageWrapMode mode) {
  if (mode == margin_wrap_mode_)
    return;
  margin_wrap_mode_ = mode;
  Repaint();
}

void TImage::SetDisableInterpolation(bool value) {
  if (value == disable_interpolation_)
    return;
  disable_interpolation_ = value;
  Repaint();
}

void TImage::Repaint() {
  if (host_ != nullptr)
    host_->Repaint();
}

void TImage::DoChanged() {
  Repaint();
}

TRectF TImage::LocalRect() const {
  const TPointF size = host_ != nullptr ? host_->LocalSize() : TPointF{};
  return TRectF(0, 0, size.X, size.Y);
}

void TImage::UpdateCurrentBitmap() {
  if (current_bitmap_updating_)
    return;
  current_bitmap_updating_ = true;
  struct Guard {
    bool& flag;
    ~Guard() { flag = false; }
  } guard{current_bitmap_updating_};
  current_scale_ = 0;
  current_bitmap_ = nullptr;
  TCustomBitmapItem* item = DoGetBitmap(true);
  if (item == nullptr || item->IsEmpty())
    item = DoGetBitmap(false);
  if (item != nullptr && !item->IsEmpty()) {
    current_bitmap_ = item->AwakeBitmap();
    current_scale_ = item->Scale();
  }
}

void TImage::Paint(TCanvas& canvas) {
  const float opacity = host_ != nullptr ? host_->AbsoluteOpacity() : 1.0f;
  const TRectF local = LocalRect();
  if (host_ != nullptr && host_->IsDesignTime())
    canvas.DrawDashRect(local, opacity);
  UpdateCurrentBitmap();
  if (current_bitmap_ != nullptr)
    DrawBitmap(canvas, local, *current_bitmap_, opacity);
}

void TImage::DrawBitmap(TCanvas& canvas, const TRectF& rect, TBitmap& bitmap, float opacity) {
  if (!bitmap_margins_.IsEmpty()) {
    DrawNinePieces(canvas, rect, bitmap, opacity);
    return;
  }
  const float w = static_cast<float>(bitmap.Width());
  const float h = static_cast<float>(bitmap.Height());
  const float bitmap_scale = bitmap.BitmapScale() > 0 ? bitmap.BitmapScale() : 1.0f;
  const float s = screen_scale_;
  const TRectF full(0, 0, w, h);
  switch (wrap_mode_) {
    case TImageWrapMode::Original: {
      const TRectF device = rect.Scaled(s);
      const TRectF visible =
          IntersectRect(device, TRectF(rect.Left, rect.Top, rect.Left + w, rect.Top + h));
      if (visible.IsEmpty())
        return;
      canvas.DrawBitmap(bitmap, TRectF(0, 0, visible.Width(), visible.Height()),
                        TRectF(rect.Left, rect.Top, rect.Left + visible.Width() / s,
                               rect.Top + visible.Height() / s),
                        opacity, disable_interpolation_);
      return;
    }
    case TImageWrapMode::Fit: {
      TRectF dst(0, 0, w / bitmap_scale, h / bitmap_scale);
      dst.Fit(rect);
      canvas.DrawBitmap(bitmap, full, dst.Round(), opacity, disable_interpolation_);
      return;
    }
    case TImageWrapMode::Stretch:
      canvas.DrawBitmap(bitmap, full, rect, opacity, disable_interpolation_);
      return;
    case TImageWrapMode::Tile: {
      const TRectF device = rect.Scaled(s);
      const int columns = static_cast<int>(std::trunc(device.Width() / w)) + 1;
      const int rows = static_cast<int>(std::trunc(device.Height() / h)) + 1;
      for (int i = 0; i <= columns; ++i) {
        for (int j = 0; j <= rows; ++j) {
          const TRectF tile(device.Left + static_cast<float>(i) * w,
                            device.Top + static_cast<float>(j) * h,
                            device.Left + static_cast<float>(i + 1) * w,
                            device.Top + static_cast<float>(j + 1) * h);
          const TRectF cut = IntersectRect(tile, device);
          if (cut.IsEmpty())
            continue;
          canvas.DrawBitmap(bitmap, TRectF(0, 0, cut.Width(), cut.Height()), cut.Scaled(1 / s),
                            opacity, true);
        }
      }
      return;
    }
    case TImageWrapMode::Center: {
      const TRectF dst = RectCenter(TRectF(0, 0, w / bitmap_scale, h / bitmap_scale), rect);
      canvas.DrawBitmap(bitmap, full, dst, opacity, disable_interpolation_);
      return;
    }
  }
}

void TImage::DrawNinePieces(TCanvas& canvas, const TRectF& rect, TBitmap& bitmap, float opacity) {
  // Corners at the bitmap's own size; edges and middle stretched between them, whatever
  // MarginWrapMode says. Margins larger than the bitmap or the control are cut so that no
  // piece has a negative size.
  const float w = static_cast<float>(bitmap.Width());
  const float h = static_cast<float>(bitmap.Height());
  const float bitmap_scale = bitmap.BitmapScale() > 0 ? bitmap.BitmapScale() : 1.0f;
  const TRectF& m = bitmap_margins_.Rect();
  const float sl = std::clamp(m.Left, 0.0f, w);
  const float sr = std::clamp(m.Right, 0.0f, w - sl);
  const float st = std::clamp(m.Top, 0.0f, h);
  const float sb = std::clamp(m.Bottom, 0.0f, h - st);
  const float rw = std::max(rect.Width(), 0.0f);
  const float rh = std::max(rect.Height(), 0.0f);
  const float dl = std::min(sl / bitmap_scale, rw);
  const float dr = std::min(sr / bitmap_scale, rw - dl);
  const float dt = std::min(st / bitmap_scale, rh);
  const float db = std::min(sb / bitmap_scale, rh - dt);
  const float src_x[4] = {0, sl, w - sr, w};
  const float src_y[4] = {0, st, h - sb, h};
  const float dst_x[4] = {rect.Left, rect.Left + dl, rect.Left + rw - dr, rect.Left + rw};
  const float dst_y[4] = {rect.Top, rect.Top + dt, rect.Top + rh - db, rect.Top + rh};
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col) {
      const TRectF src(src_x[col], src_y[row], src_x[col + 1], src_y[row + 1]);
      const TRectF dst(dst_x[col], dst_y[row], dst_x[col + 1], dst_y[row + 1]);
      if (src.IsEmpty() || dst.IsEmpty())
        continue;
      canvas.DrawBitmap(bitmap, src, dst, opacity, disable_interpolation_);
    }
  }
}

}  // namespace imaging
