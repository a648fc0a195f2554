#pragma once

#include <cstdint>

namespace imaging {

// Premultiplied alpha, one rule for the whole layer: a colour channel c of alpha a is stored as
// round(c x a / 255); back, round(c x 255 / a), at most 255; alpha 0 gives 0 both ways.
constexpr std::uint8_t PremultiplyChannel(std::uint32_t channel, std::uint32_t alpha) {
  if (alpha == 255)
    return static_cast<std::uint8_t>(channel);
  return static_cast<std::uint8_t>((channel * alpha + 127) / 255);
}

constexpr std::uint8_t UnpremultiplyChannel(std::uint32_t channel, std::uint32_t alpha) {
  if (alpha == 255)
    return static_cast<std::uint8_t>(channel);
  if (alpha == 0)
    return 0;
  const std::uint32_t value = (channel * 255 + alpha / 2) / alpha;
  return static_cast<std::uint8_t>(value > 255 ? 255 : value);
}

}  // namespace imaging
