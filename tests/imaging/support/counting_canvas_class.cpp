#include "imaging/support/counting_canvas_class.h"

#include <memory>

#include "imaging/bitmap/canvas_manager.h"

namespace imaging_test {

imaging::TBitmapHandle TCountingCanvasClass::DoInitializeBitmap(
    std::int32_t width, std::int32_t height, float scale, imaging::TPixelFormat& pixel_format) {
  const imaging::TBitmapHandle handle =
      TMemoryCanvasClass::DoInitializeBitmap(width, height, scale, pixel_format);
  if (handle != 0)
    ++initialized;
  return handle;
}

void TCountingCanvasClass::DoFinalizeBitmap(imaging::TBitmapHandle& handle) {
  ++finalized;
  TMemoryCanvasClass::DoFinalizeBitmap(handle);
}

bool TCountingCanvasClass::DoMapBitmap(imaging::TBitmapHandle handle, imaging::TMapAccess access,
                                       imaging::TBitmapData& data) {
  ++mapped;
  return TMemoryCanvasClass::DoMapBitmap(handle, access, data);
}

void TCountingCanvasClass::DoUnmapBitmap(imaging::TBitmapHandle handle,
                                         imaging::TBitmapData& data) {
  ++unmapped;
  TMemoryCanvasClass::DoUnmapBitmap(handle, data);
}

TCountingCanvasClass::TPixelMemory TCountingCanvasClass::AllocatePixels(std::size_t bytes) {
  if (fail_allocation)
    return TPixelMemory();
  return TMemoryCanvasClass::AllocatePixels(bytes);
}

TCountingCanvasClass* InstallCountingCanvas(std::int32_t max_size) {
  imaging::TCanvasManager::UnInitialize();
  auto canvas = max_size > 0 ? std::make_unique<TCountingCanvasClass>(max_size)
                             : std::make_unique<TCountingCanvasClass>();
  auto* raw = static_cast<TCountingCanvasClass*>(
      imaging::TCanvasManager::RegisterCanvas(std::move(canvas), true, false));
  return raw;
}

}  // namespace imaging_test
