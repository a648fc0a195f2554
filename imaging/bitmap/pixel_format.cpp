#include "imaging/bitmap/pixel_format.h"

#include <array>
#include <cstring>

#include "imaging/bitmap/premultiply.h"
#include "runtime/exception.h"
#include "runtime/text.h"

namespace imaging {

namespace {

constexpr std::array<std::string_view, kPixelFormatCount> kNames = {
    "None", "RGB",     "RGBA", "BGR",      "BGRA",     "RGBA16", "BGR_565", "BGRA4",
    "BGR4", "BGR5_A1", "BGR5", "BGR10_A2", "RGB10_A2", "L",      "LA",      "LA4",
    "L16",  "A",       "R16F", "RG16F",    "RGBA16F",  "R32F",   "RG32F",   "RGBA32F"};

std::uint32_t Channel(TAlphaColor color, int shift) {
  return (color >> shift) & 0xFFu;
}

[[noreturn]] void Unsupported(TPixelFormat format) {
  throw runtime::EConvertError(runtime::Format("Pixel format %s cannot be converted",
                                               std::string(PixelFormatName(format)).c_str()));
}

std::uint32_t Load32(const void* source) {
  std::uint32_t v;
  std::memcpy(&v, source, sizeof v);
  return v;
}

void Store32(void* dest, std::uint32_t v) {
  std::memcpy(dest, &v, sizeof v);
}

// 0xAARRGGBB <-> 0xAABBGGRR.
std::uint32_t SwapRedBlue(std::uint32_t v) {
  return (v & 0xFF00FF00u) | ((v & 0x00FF0000u) >> 16) | ((v & 0x000000FFu) << 16);
}

}  // namespace

std::string_view PixelFormatName(TPixelFormat format) {
  const auto index = static_cast<std::size_t>(format);
  return index < kNames.size() ? kNames[index] : std::string_view("?");
}

TAlphaColor PremultiplyAlpha(TAlphaColor color) {
  const std::uint32_t a = Channel(color, 24);
  auto mul = [a](std::uint32_t c) { return std::uint32_t{PremultiplyChannel(c, a)}; };
  return (a << 24) | (mul(Channel(color, 16)) << 16) | (mul(Channel(color, 8)) << 8) |
         mul(Channel(color, 0));
}

void AlphaColorToPixel(TAlphaColor color, void* dest, TPixelFormat format) {
  switch (format) {
    case TPixelFormat::BGRA:
      Store32(dest, color);
      return;
    case TPixelFormat::BGR:
      Store32(dest, color | 0xFF000000u);
      return;
    case TPixelFormat::RGBA:
      Store32(dest, SwapRedBlue(color));
      return;
    case TPixelFormat::RGB:
      Store32(dest, SwapRedBlue(color) | 0xFF000000u);
      return;
    case TPixelFormat::A:
      *static_cast<std::uint8_t*>(dest) = static_cast<std::uint8_t>(Channel(color, 24));
      return;
    case TPixelFormat::L: {
      const std::uint32_t l =
          (299 * Channel(color, 16) + 587 * Channel(color, 8) + 114 * Channel(color, 0) + 500) /
          1000;
      *static_cast<std::uint8_t*>(dest) = static_cast<std::uint8_t>(l);
      return;
    }
    default:
      Unsupported(format);
  }
}

TAlphaColor PixelToAlphaColor(const void* source, TPixelFormat format) {
  switch (format) {
    case TPixelFormat::BGRA:
      return Load32(source);
    case TPixelFormat::BGR:
      return Load32(source) | 0xFF000000u;
    case TPixelFormat::RGBA:
      return SwapRedBlue(Load32(source));
    case TPixelFormat::RGB:
      return SwapRedBlue(Load32(source)) | 0xFF000000u;
    case TPixelFormat::A:
      return static_cast<TAlphaColor>(*static_cast<const std::uint8_t*>(source)) << 24;
    case TPixelFormat::L: {
      const std::uint32_t l = *static_cast<const std::uint8_t*>(source);
      return 0xFF000000u | (l << 16) | (l << 8) | l;
    }
    default:
      Unsupported(format);
  }
}

}  // namespace imaging
