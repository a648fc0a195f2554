#pragma once

#include <atomic>
#include <cstdint>

#include "imaging/bitmap/canvas_class.h"
#include "imaging/bitmap/pixel_format.h"

namespace imaging {

class TBitmap;

// The shared, reference-counted record behind bitmaps: size, scale, pixel layout and the handle
// of the pixel store that its canvas class makes on demand and owns. An image never changes its
// size; a new size means a new image.
// Bitmaps live on the main thread; the reference count alone is atomic, so the holder whose
// decrement reaches 0 (as the decrement itself reports) is the one that frees store and image.
class TBitmapImage {
 public:
  // Reference count 1, size 0 x 0, scale 1.0, no canvas class, no store.
  TBitmapImage() = default;
  TBitmapImage(const TBitmapImage&) = delete;
  TBitmapImage& operator=(const TBitmapImage&) = delete;
  // Frees the store through the canvas class when there is one.
  ~TBitmapImage();

  void IncreaseRefCount() { ref_count_.fetch_add(1, std::memory_order_relaxed); }
  // Returns the count after this decrement; 0 means the caller held the last reference and must
  // free the image (see Release).
  std::int32_t DecreaseRefCount() { return ref_count_.fetch_sub(1, std::memory_order_acq_rel) - 1; }
  // Drops one reference of `image` and deletes it when that was the last one; null does nothing.
  static void Release(TBitmapImage* image);

  std::int32_t RefCount() const { return ref_count_.load(std::memory_order_acquire); }
  std::int32_t Width() const { return width_; }
  std::int32_t Height() const { return height_; }
  float BitmapScale() const { return bitmap_scale_; }
  // The layout reported by the store; None until a store exists.
  TPixelFormat PixelFormat() const { return pixel_format_; }
  // The store's handle as it is now (0 = none yet); makes nothing.
  TBitmapHandle CurrentHandle() const { return handle_; }
  // Every pixel's alpha is 255, as the last writer declared (TBitmapData::Opaque); false for a
  // new image and after any write that declared nothing.
  bool Opaque() const { return opaque_; }

  // The canvas class, taken from TCanvasManager::DefaultCanvas on first need and kept.
  TCanvasClass& CanvasClass();
  // Makes the store when there is none and the size is not empty; an empty image (or a store
  // that could not be made) keeps handle 0 and is asked again next time. Returns the handle.
  TBitmapHandle CreateHandle();

 private:
  friend class TBitmap;

  std::atomic<std::int32_t> ref_count_{1};
  TBitmapHandle handle_ = 0;
  TCanvasClass* canvas_class_ = nullptr;  // not owning: the canvas manager owns it
  std::int32_t width_ = 0;
  std::int32_t height_ = 0;
  float bitmap_scale_ = 1.0f;
  TPixelFormat pixel_format_ = TPixelFormat::None;
  bool opaque_ = false;
};

}  // namespace imaging
