#include "imaging/bitmap/canvas_class.h"

#include "runtime/exception.h"

namespace imaging {

TBitmapHandle TCanvasClass::InitializeBitmap(std::int32_t width, std::int32_t height, float scale,
                                             TPixelFormat& pixel_format) {
  if (width <= 0 || height <= 0)
    return 0;
  return DoInitializeBitmap(width, height, scale, pixel_format);
}

TBitmapHandle TCanvasClass::AdoptBitmap(std::int32_t width, std::int32_t height, float scale,
                                        TPixelMemory& pixels, TPixelFormat& pixel_format) {
  if (width <= 0 || height <= 0 || !pixels)
    return 0;
  return DoAdoptBitmap(width, height, scale, pixels, pixel_format);
}

void TCanvasClass::FinalizeBitmap(TBitmapHandle& handle) {
  if (handle == 0)
    return;
  DoFinalizeBitmap(handle);
  handle = 0;
}

bool TCanvasClass::MapBitmap(TBitmapHandle handle, TMapAccess access, TBitmapData& data) {
  if (handle == 0)
    return false;
  return DoMapBitmap(handle, access, data);
}

void TCanvasClass::UnmapBitmap(TBitmapHandle handle, TBitmapData& data) {
  if (handle == 0)
    return;
  DoUnmapBitmap(handle, data);
}

std::int32_t TCanvasClass::GetAttribute(TCanvasAttribute attribute) const {
  if (attribute == TCanvasAttribute::MaxBitmapSize)
    return DoGetMaxBitmapSize();
  throw runtime::EArgumentOutOfRangeException("Argument out of range");
}

}  // namespace imaging
