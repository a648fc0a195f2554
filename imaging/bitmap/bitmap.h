#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "imaging/bitmap/bitmap_data.h"
#include "imaging/bitmap/bitmap_image.h"
#include "imaging/bitmap/canvas_class.h"
#include "imaging/bitmap/pixel_format.h"
#include "runtime/object.h"

namespace imaging {

class TBitmapSurface;

// The in-memory picture: a light handle on a shared, reference-counted TBitmapImage. Bitmaps
// share an image after Assign and take a private copy before any write (copy on write). Pixels
// are reached only through Map / Unmap. Size changes and mapped writes are announced through
// BitmapChanged -> DoChange -> OnChange.
// No drawing canvas is provided: nothing in this system draws onto a bitmap. A bitmap knows no
// files: it is read from and written to them through the codecs (imaging/codecs/bitmap_files.h).
// Main thread only: a bitmap is created, used and destroyed there; only the image's reference
// count is atomic.
class TBitmap : public runtime::TObject {
 public:
  using TNotifyEvent = std::function<void(runtime::TObject* sender)>;

  // An empty bitmap: a new 0 x 0 image, scale 1.0, no store.
  TBitmap();
  // TBitmap(), then SetSize(width, height).
  TBitmap(std::int32_t width, std::int32_t height);
  TBitmap(const TBitmap&) = delete;
  TBitmap& operator=(const TBitmap&) = delete;
  // DestroyResources, then releases the image (the last holder frees the store).
  ~TBitmap() override;

  std::string_view ClassName() const override { return "TBitmap"; }

  // null: SetSize(0, 0). A TBitmap: shares its image, then BitmapChanged; a TBitmap mapped for
  // Write or ReadWrite gives a copy of its pixels instead (its writes must not reach this
  // bitmap unannounced). A TBitmapSurface: the
  // surface's pixels (scaled down bilinearly, aspect kept, to fit MaxBitmapSize when larger).
  // Anything else: runtime::EConvertError "Cannot assign a <source> to a TBitmap".
  virtual void Assign(const runtime::TObject* source);
  // Like Assign(&surface), but a surface of gap-free BGRA rows gives its block to the store
  // without a copy where the canvas class can take it over (the memory store); otherwise its
  // pixels are copied. The surface is left empty or unchanged. A decoded picture goes this way.
  void TakeSurface(TBitmapSurface& surface);
  // Only into a TBitmapSurface (size, format and a copy of the pixels from a Read mapping); else
  // runtime::EConvertError "Cannot assign a TBitmap to a <dest>". No notification.
  virtual void AssignTo(runtime::TObject* dest) const;

  // Read from the image; never make a store.
  std::int32_t Width() const { return image_->Width(); }
  std::int32_t Height() const { return image_->Height(); }
  bool IsEmpty() const { return Width() == 0 || Height() == 0; }
  float BitmapScale() const { return image_->BitmapScale(); }
  // SetSize with the other dimension unchanged.
  void SetWidth(std::int32_t width) { SetSize(width, Height()); }
  void SetHeight(std::int32_t height) { SetSize(Width(), height); }
  // Same size: nothing at all. Above the canvas class's MaxBitmapSize: EBitmapSizeTooBig
  // "Bitmap size too big." and the bitmap is unchanged. Otherwise a fresh unshared image of that
  // size (negative dimensions raised to 0), the scale kept, no store yet; then BitmapChanged.
  void SetSize(std::int32_t width, std::int32_t height);
  // When the value differs: private copy first, then the new scale. No notification.
  void SetBitmapScale(float scale);

  // These make the store on demand. PixelFormat is None for an empty bitmap.
  TPixelFormat PixelFormat() const;
  std::int32_t BytesPerPixel() const { return PixelFormatBytes(PixelFormat()); }
  std::int32_t BytesPerLine() const { return BytesPerPixel() * Width(); }
  TBitmapHandle Handle() const;
  bool HandleAllocated() const { return Handle() != 0; }
  TCanvasClass& CanvasClass() const { return image_->CanvasClass(); }

  // Write / ReadWrite take a private copy first. False (nothing changed) for an empty bitmap or
  // when the store refuses. One mapping per bitmap at a time; pair each successful Map with one
  // Unmap.
  bool Map(TMapAccess access, TBitmapData& data);
  // Nothing without an open mapping. After a Write / ReadWrite mapping: the image takes
  // data.Opaque as its Opaque, then BitmapChanged.
  void Unmap(TBitmapData& data);
  bool Mapped() const { return mapped_; }
  // Every pixel is known to have alpha 255 (its last writer said so through
  // TBitmapData::Opaque, or Clear with an opaque colour); canvases then draw it without
  // blending. False for an empty bitmap.
  bool Opaque() const { return !IsEmpty() && image_->Opaque(); }

  // Fills every pixel with `color` premultiplied, through a Write mapping (whose Unmap
  // announces the change). Nothing on an empty bitmap.
  virtual void Clear(TAlphaColor color);
  // Copies every pixel of `source`, which must have the same size (else ECanvasException
  // "Bitmap size must be equal in copy operation"); an empty source copies nothing. Then
  // BitmapChanged.
  void CopyFromBitmap(const TBitmap& source);
  // True when both are empty, or width, height and pixel format agree and the first
  // BytesPerLine bytes of every row are equal.
  bool EqualsBitmap(const TBitmap& other) const;

  // Calls DoChange.
  virtual void BitmapChanged();
  // Raises OnChange(this) when a handler is set. Descendants extend it (and call it).
  virtual void DoChange();

  const TNotifyEvent& OnChange() const { return on_change_; }
  void SetOnChange(TNotifyEvent handler) { on_change_ = std::move(handler); }

  // The shared image, for inspection (sharing, reference count).
  const TBitmapImage& Image() const { return *image_; }

 protected:
  // Frees what the bitmap made for drawing; nothing to free as no drawing canvas is made.
  virtual void DestroyResources() {}
  // When the image is shared: a new private image with a copy of the pixels. No notification.
  void CopyToNewReference();
  // DestroyResources, release the image, take a new empty one (count 1, scale 1.0, no store).
  void CreateNewReference();

 private:
  void AssignFromSurface(const TBitmapSurface& surface);
  // A new private image with a copy of `source`'s size, scale and pixels as they are now;
  // runtime::EOutOfMemory when the copy's store cannot be had (the bitmap is unchanged).
  void AssignCopyOf(const TBitmap& source);

  TBitmapImage* image_;  // owned through its reference count; never null
  bool mapped_ = false;
  TMapAccess map_access_ = TMapAccess::Read;
  TNotifyEvent on_change_;
};

}  // namespace imaging
