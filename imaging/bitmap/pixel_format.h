#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace imaging {

// Pixel layouts, numbered 0..23 in this order. The bitmaps of this system use BGRA: the bytes
// blue, green, red, alpha, i.e. the little-endian 32-bit word 0xAARRGGBB, alpha premultiplied.
enum class TPixelFormat : std::uint8_t {
  None,
  RGB,
  RGBA,
  BGR,
  BGRA,
  RGBA16,
  BGR_565,
  BGRA4,
  BGR4,
  BGR5_A1,
  BGR5,
  BGR10_A2,
  RGB10_A2,
  L,
  LA,
  LA4,
  L16,
  A,
  R16F,
  RG16F,
  RGBA16F,
  R32F,
  RG32F,
  RGBA32F,
};

inline constexpr int kPixelFormatCount = 24;

// Bytes per pixel of every format, indexed by the format's number. RGB and BGR take 4 bytes.
inline constexpr std::array<int, kPixelFormatCount> kPixelFormatBytes = {
    0,   // None
    4,   // RGB
    4,   // RGBA
    4,   // BGR
    4,   // BGRA
    8,   // RGBA16
    2,   // BGR_565
    2,   // BGRA4
    2,   // BGR4
    2,   // BGR5_A1
    2,   // BGR5
    4,   // BGR10_A2
    4,   // RGB10_A2
    1,   // L
    2,   // LA
    1,   // LA4
    2,   // L16
    1,   // A
    2,   // R16F
    4,   // RG16F
    8,   // RGBA16F
    4,   // R32F
    8,   // RG32F
    16,  // RGBA32F
};

// Bytes per pixel of `format`; 0 for None and for values outside the enumeration.
constexpr int PixelFormatBytes(TPixelFormat format) {
  const auto index = static_cast<std::size_t>(format);
  return index < kPixelFormatBytes.size() ? kPixelFormatBytes[index] : 0;
}

// The format's name as written above ("BGRA", "None"); "?" for values outside the enumeration.
std::string_view PixelFormatName(TPixelFormat format);

// Access of a mapping: Read (0), Write (1), ReadWrite (2).
enum class TMapAccess : std::uint8_t { Read, Write, ReadWrite };

// A colour as 0xAARRGGBB, not premultiplied.
using TAlphaColor = std::uint32_t;

// The colour with red, green and blue multiplied by alpha / 255 (rounded); alpha kept.
TAlphaColor PremultiplyAlpha(TAlphaColor color);

// Writes `color` unchanged (no premultiplication) as one pixel of `format` at `dest`.
// Supported: BGRA, RGBA, BGR and RGB (4 bytes, the fourth being alpha for the A formats and
// 0xFF otherwise), A and L (luminance 0.299 R + 0.587 G + 0.114 B). Other formats raise
// runtime::EConvertError.
void AlphaColorToPixel(TAlphaColor color, void* dest, TPixelFormat format);

// Reads one pixel of `format` at `source` as a colour (no un-premultiplication). Same formats as
// AlphaColorToPixel; RGB, BGR and L give alpha 0xFF, A gives black with that alpha.
TAlphaColor PixelToAlphaColor(const void* source, TPixelFormat format);

}  // namespace imaging
