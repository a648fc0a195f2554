#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "imaging/control/bounds.h"
#include "imaging/control/custom_multi_res_bitmap.h"
#include "imaging/control/image_host.h"
#include "imaging/control/rect_f.h"
#include "runtime/component.h"

namespace runtime {
class TStream;
}

namespace imaging {

class TBitmap;
class TCanvas;
class TImageMultiResBitmap;

// How the image control fills its rectangle with the bitmap.
enum class TImageWrapMode : std::uint8_t { Original, Fit, Stretch, Tile, Center };

// The control that shows a picture. It keeps its picture in a multi-resolution bitmap (one
// item per display scale); Bitmap is the item bitmap for the window's scale. A change of that
// bitmap asks the host for one repaint; Paint draws the current item bitmap as WrapMode says.
// The window framework hosts it through IImageHost (scale, size, opacity, repaint requests);
// without a host it lies on no scene (scale 1.0, size 0 x 0, opacity 1) and repaints nothing.
// Created, used and destroyed on the main thread; nothing is locked.
class TImage : public runtime::TComponent {
 public:
  TImage();
  ~TImage() override;

  std::string_view ClassName() const override { return "TImage"; }

  // The window framework's side; null detaches (not owning).
  void SetHost(IImageHost* host);

  // The item bitmap for the window's scale: the nearest non-empty item, else the empty item of
  // exactly that scale, else a new item of that scale. Raises runtime::EInvalidOperation
  // "Instance of "TImage" not created" when the scale is 0 or less or there is no
  // multi-resolution bitmap.
  TBitmap& Bitmap();
  // Assign of `value` into the bitmap that Bitmap returns.
  void SetBitmap(const TBitmap* value);

  // Made on first need by CreateMultiResBitmap. May be null only when that gave none.
  TFixedMultiResBitmap* MultiResBitmap();
  // Copies the items of `value`.
  void SetMultiResBitmap(const TCustomMultiResBitmap& value);

  TImageWrapMode WrapMode() const { return wrap_mode_; }
  void SetWrapMode(TImageWrapMode mode);
  TImageWrapMode MarginWrapMode() const { return margin_wrap_mode_; }
  void SetMarginWrapMode(TImageWrapMode mode);
  bool DisableInterpolation() const { return disable_interpolation_; }
  void SetDisableInterpolation(bool value);
  // Margins in bitmap pixels for drawing in nine pieces; all 0 draws the bitmap whole.
  TBounds& BitmapMargins() { return bitmap_margins_; }

  // Draws the control onto `canvas` in its local coordinates (0, 0, width, height).
  virtual void Paint(TCanvas& canvas);
  // The window's scale changed: repaint. The control subscribes it to TScaleChangedMessage
  // of the default message manager for its whole life.
  void ScaleChanged() { Repaint(); }

  // Reads picture data stored under an older layout property: "Bitmap.PNG" into the item of
  // scale 1.0, "BitmapHiRes.PNG" into the item of scale 2.0 (made when missing). The item
  // stays dormant until its bitmap is read. Other names raise runtime::EArgumentException.
  void ReadStoredPicture(std::string_view property_name, runtime::TStream& data);

  // Looks up the bitmap to show: the nearest item including empty ones, else the nearest
  // non-empty one; the first non-empty result becomes the current bitmap.
  void UpdateCurrentBitmap();
  // The shown item's scale (0 when none) and bitmap (null when none; not owning).
  float CurrentScale() const { return current_scale_; }
  TBitmap* CurrentBitmap() const { return current_bitmap_; }

 protected:
  // Repaint (the control has no effects to update).
  virtual void DoChanged();
  // The collection the image keeps its items in.
  virtual std::unique_ptr<TFixedMultiResBitmap> CreateMultiResBitmap();
  // Draws `bitmap` into `rect` (local, logical units) as WrapMode or the margins say.
  virtual void DrawBitmap(TCanvas& canvas, const TRectF& rect, TBitmap& bitmap, float opacity);

  // Asks the host to redraw the control.
  void Repaint();
  // The item for the window's scale (ItemByScale, not exact), or null.
  TCustomBitmapItem* DoGetBitmap(bool include_empty);

 private:
  friend class TImageMultiResBitmap;

  void DrawNinePieces(TCanvas& canvas, const TRectF& rect, TBitmap& bitmap, float opacity);
  TRectF LocalRect() const;

  IImageHost* host_ = nullptr;  // not owning: the host owns or outlives the control
  int scale_changed_id_ = 0;
  TBounds bitmap_margins_;
  TImageWrapMode wrap_mode_ = TImageWrapMode::Fit;
  bool disable_interpolation_ = false;
  TImageWrapMode margin_wrap_mode_ = TImageWrapMode::Stretch;
  std::unique_ptr<TFixedMultiResBitmap> multi_res_bitmap_;
  bool multi_res_bitmap_made_ = false;
  float screen_scale_ = 1.0f;  // read from the host at each bitmap lookup
  float current_scale_ = 0;
  TBitmap* current_bitmap_ = nullptr;  // not owning: an item's bitmap
  bool current_bitmap_updating_ = false;
};

}  // namespace imaging
