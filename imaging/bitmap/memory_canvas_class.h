#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string_view>

#include "imaging/bitmap/canvas_class.h"
#include "imaging/bitmap/pixel_memory.h"

namespace imaging {

// The pixel store of both targets: plain memory, BGRA, pitch = width x 4 bytes, row 0 first.
// Mapping hands out the store's own memory, so unmapping has nothing to copy back and a Write
// mapping neither copies nor clears: it shows whatever the store last held. A new store is not
// cleared when it is made: its first Read or ReadWrite mapping sees zeros (transparent black),
// while a first Write mapping sees unspecified bytes and costs nothing extra, as the frame copy
// and copy-on-write overwrite every row anyway. A store that cannot be allocated (out of memory,
// or a byte count that does not fit) gives handle 0: nothing is raised.
// The block of the last freed store is kept as a spare and given to the next store of the same
// byte size, so the private copy a write to a shared bitmap takes, and a bitmap freed and made
// again at frame size, skip a fresh allocation with its page faults. At most one spare block.
// The last release of an image, which frees its store, may happen on any thread (bitmaps that
// shared it go wherever their holders go): `spare_lock_` guards the spare block.
// MaxBitmapSize is 16384: a 16384 x 16384 store is 1 GiB, the most a 32-bit process may
// sensibly ask for, and well above any camera frame.
// Otherwise main thread only, like every bitmap operation.
class TMemoryCanvasClass : public TCanvasClass {
 public:
  static constexpr std::int32_t kMaxBitmapSize = 16384;

  std::string_view ClassName() const override { return "TCanvasMemory"; }

  // Bytes of a width x height BGRA store, or 0 when that does not fit in size_t / ptrdiff_t
  // or either dimension is not positive.
  static std::size_t StoreBytes(std::int32_t width, std::int32_t height);

  using TPixelMemory = imaging::TPixelMemory;

 protected:
  // The (uninitialised) pixel block of a new store; null when it cannot be had. A test may
  // stand in a failing allocation here.
  virtual TPixelMemory AllocatePixels(std::size_t bytes);

  TBitmapHandle DoInitializeBitmap(std::int32_t width, std::int32_t height, float scale,
                                   TPixelFormat& pixel_format) override;
  // Takes the block as the store's memory (a block of exactly the store's size only).
  TBitmapHandle DoAdoptBitmap(std::int32_t width, std::int32_t height, float scale,
                              TPixelMemory& pixels, TPixelFormat& pixel_format) override;
  void DoFinalizeBitmap(TBitmapHandle& handle) override;
  bool DoMapBitmap(TBitmapHandle handle, TMapAccess access, TBitmapData& data) override;
  void DoUnmapBitmap(TBitmapHandle handle, TBitmapData& data) override;
  std::int32_t DoGetMaxBitmapSize() const override { return kMaxBitmapSize; }

 private:
  std::mutex spare_lock_;
  TPixelMemory spare_;           // guarded by spare_lock_
  std::size_t spare_bytes_ = 0;  // guarded by spare_lock_
};

}  // namespace imaging
