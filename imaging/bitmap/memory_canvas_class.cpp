#include "imaging/bitmap/memory_canvas_class.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

namespace imaging {

namespace {

// What a handle of this store points to.
struct TMemoryStore {
  TMemoryCanvasClass::TPixelMemory pixels;
  std::size_t bytes = 0;
  std::int32_t pitch = 0;
  bool defined = false;  // the bytes have been written or cleared at least once
};

TMemoryStore* StoreOf(TBitmapHandle handle) {
  // Store handles are the stores' addresses.
  return reinterpret_cast<TMemoryStore*>(handle);  // NOLINT(performance-no-int-to-ptr)
}

}  // namespace

std::size_t TMemoryCanvasClass::StoreBytes(std::int32_t width, std::int32_t height) {
  if (width <= 0 || height <= 0)
    return 0;
  const std::uint64_t pitch = static_cast<std::uint64_t>(width) * 4u;
  if (pitch > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
    return 0;
  const std::uint64_t limit =
      static_cast<std::uint64_t>(std::numeric_limits<std::ptrdiff_t>::max());
  if (static_cast<std::uint64_t>(height) > limit / pitch)
    return 0;
  const std::uint64_t bytes = pitch * static_cast<std::uint64_t>(height);
  if (bytes > std::numeric_limits<std::size_t>::max())
    return 0;
  return static_cast<std::size_t>(bytes);
}

TMemoryCanvasClass::TPixelMemory TMemoryCanvasClass::AllocatePixels(std::size_t bytes) {
  return TPixelMemory(static_cast<std::uint8_t*>(std::malloc(bytes)));
}

TBitmapHandle TMemoryCanvasClass::DoInitializeBitmap(std::int32_t width, std::int32_t height,
                                                     float /*scale*/, TPixelFormat& pixel_format) {
  const std::size_t bytes = StoreBytes(width, height);
  if (bytes == 0)
    return 0;
  auto store = std::unique_ptr<TMemoryStore>(new (std::nothrow) TMemoryStore);
  if (!store)
    return 0;
  {
    std::lock_guard guard(spare_lock_);
    if (spare_ && spare_bytes_ == bytes) {
      store->pixels = std::move(spare_);
      spare_bytes_ = 0;
    }
  }
  if (!store->pixels) {
    try {
      store->pixels = AllocatePixels(bytes);
    } catch (const std::bad_alloc&) {
      return 0;
    }
  }
  if (!store->pixels)
    return 0;
  store->bytes = bytes;
  store->pitch = width * 4;
  pixel_format = TPixelFormat::BGRA;
  return reinterpret_cast<TBitmapHandle>(store.release());
}

TBitmapHandle TMemoryCanvasClass::DoAdoptBitmap(std::int32_t width, std::int32_t height,
                                                float /*scale*/, TPixelMemory& pixels,
                                                TPixelFormat& pixel_format) {
  const std::size_t bytes = StoreBytes(width, height);
  if (bytes == 0)
    return 0;
  auto store = std::unique_ptr<TMemoryStore>(new (std::nothrow) TMemoryStore);
  if (!store)
    return 0;
  store->pixels = std::move(pixels);
  store->bytes = bytes;
  store->pitch = width * 4;
  store->defined = true;
  pixel_format = TPixelFormat::BGRA;
  return reinterpret_cast<TBitmapHandle>(store.release());
}

void TMemoryCanvasClass::DoFinalizeBitmap(TBitmapHandle& handle) {
  std::unique_ptr<TMemoryStore> store(StoreOf(handle));
  TPixelMemory dropped;  // the spare it replaces, freed outside the lock
  {
    std::lock_guard guard(spare_lock_);
    dropped = std::exchange(spare_, std::move(store->pixels));
    spare_bytes_ = spare_ ? store->bytes : 0;
  }
  handle = 0;
}

bool TMemoryCanvasClass::DoMapBitmap(TBitmapHandle handle, TMapAccess access, TBitmapData& data) {
  // The store's own memory: Read, Write and ReadWrite all see the current pixels.
  TMemoryStore* store = StoreOf(handle);
  if (!store->defined && access != TMapAccess::Write) {
    std::memset(store->pixels.get(), 0, store->bytes);
  }
  store->defined = true;
  data.Data = store->pixels.get();
  data.Pitch = store->pitch;
  return true;
}

void TMemoryCanvasClass::DoUnmapBitmap(TBitmapHandle /*handle*/, TBitmapData& /*data*/) {
  // Nothing to copy back: the mapping was the store itself.
}

}  // namespace imaging
