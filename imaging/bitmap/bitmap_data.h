#pragma once

#include <cstddef>
#include <cstdint>

#include "imaging/bitmap/pixel_format.h"

namespace imaging {

// A mapped view of a bitmap's pixels, filled by TBitmap::Map: the layout, the size, the
// address of row 0 (the top row) and the row pitch. Row y starts at Data + y * Pitch; bytes
// beyond BytesPerLine in a row belong to no pixel. A plain value: it owns nothing.
struct TBitmapData {
  TPixelFormat FPixelFormat = TPixelFormat::None;
  std::int32_t FWidth = 0;
  std::int32_t FHeight = 0;
  std::uint8_t* Data = nullptr;  // not owning
  std::int32_t Pitch = 0;
  // Set by a writer, between Map and Unmap, that leaves alpha 255 in every pixel: the bitmap
  // then knows itself opaque and is drawn without blending (TBitmap::Opaque). Map clears it.
  bool Opaque = false;

  TBitmapData() = default;
  TBitmapData(std::int32_t width, std::int32_t height, TPixelFormat pixel_format) {
    Create(width, height, pixel_format);
  }

  // Sets width, height and pixel format; Data and Pitch are left as they are.
  void Create(std::int32_t width, std::int32_t height, TPixelFormat pixel_format);

  std::int32_t Width() const { return FWidth; }
  std::int32_t Height() const { return FHeight; }
  TPixelFormat PixelFormat() const { return FPixelFormat; }

  // PixelFormatBytes of the format; that times the width.
  std::int32_t BytesPerPixel() const { return PixelFormatBytes(FPixelFormat); }
  std::int32_t BytesPerLine() const { return BytesPerPixel() * FWidth; }

  // Data + i * Pitch. Not tested against the bounds.
  std::uint8_t* GetScanline(std::int32_t i) const {
    return Data + static_cast<std::ptrdiff_t>(i) * Pitch;
  }
  // Data + i * BytesPerPixel + j * Pitch (i the column, j the row). Not tested against the bounds.
  std::uint8_t* GetPixelAddr(std::int32_t i, std::int32_t j) const {
    return GetScanline(j) + static_cast<std::ptrdiff_t>(i) * BytesPerPixel();
  }

  // One pixel through PixelToAlphaColor / AlphaColorToPixel, without premultiplying.
  TAlphaColor GetPixel(std::int32_t x, std::int32_t y) const;
  void SetPixel(std::int32_t x, std::int32_t y, TAlphaColor color);

  // Copies FHeight rows of `source` into this view: one block of Pitch * FHeight bytes when both
  // pitches equal BytesPerLine, else row by row, BytesPerLine bytes each. Both views must be at
  // least this view's size.
  void Copy(const TBitmapData& source);
};

}  // namespace imaging
