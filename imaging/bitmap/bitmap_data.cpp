#include "imaging/bitmap/bitmap_data.h"

#include <cstring>

namespace imaging {

void TBitmapData::Create(std::int32_t width, std::int32_t height, TPixelFormat pixel_format) {
  FWidth = width;
  FHeight = height;
  FPixelFormat = pixel_format;
}

TAlphaColor TBitmapData::GetPixel(std::int32_t x, std::int32_t y) const {
  return PixelToAlphaColor(GetPixelAddr(x, y), FPixelFormat);
}

void TBitmapData::SetPixel(std::int32_t x, std::int32_t y, TAlphaColor color) {
  AlphaColorToPixel(color, GetPixelAddr(x, y), FPixelFormat);
}

void TBitmapData::Copy(const TBitmapData& source) {
  const std::int32_t line = BytesPerLine();
  if (FHeight <= 0 || line <= 0 || Data == nullptr || source.Data == nullptr)
    return;
  if (Pitch == source.Pitch && Pitch == line) {
    std::memmove(Data, source.Data,
                 static_cast<std::size_t>(Pitch) * static_cast<std::size_t>(FHeight));
    return;
  }
  for (std::int32_t row = 0; row < FHeight; ++row) {
    std::memmove(GetScanline(row), source.GetScanline(row), static_cast<std::size_t>(line));
  }
}

}  // namespace imaging
