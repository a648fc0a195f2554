#include "capture/grabber/move_reset_alpha.h"

#include <cstring>

namespace capture {

// Blocks of a fixed number of pixels with a plain inner loop, which the compiler turns into
// vector loads, one vector or and vector stores even at its cheapest vectorising cost model;
// the tail is copied pixel by pixel. memcpy keeps the loads and stores free of alignment and
// aliasing assumptions.
void MoveResetAlpha(const void* source, void* dest, std::int32_t count) noexcept {
  constexpr std::int32_t kBlock = 16;
  constexpr std::uint32_t kOpaque = 0xFF000000u;
  const auto* from = static_cast<const std::uint8_t*>(source);
  auto* to = static_cast<std::uint8_t*>(dest);
  std::int32_t left = count;
  while (left >= kBlock) {
    std::uint32_t block[kBlock];
    std::memcpy(block, from, sizeof block);
    for (std::uint32_t& pixel : block)
      pixel |= kOpaque;
    std::memcpy(to, block, sizeof block);
    from += sizeof block;
    to += sizeof block;
    left -= kBlock;
  }
  for (; left > 0; --left) {
    std::uint32_t pixel;
    std::memcpy(&pixel, from, sizeof pixel);
    pixel |= kOpaque;
    std::memcpy(to, &pixel, sizeof pixel);
    from += sizeof pixel;
    to += sizeof pixel;
  }
}

}  // namespace capture
