#include "capture/grabber/move_reset_alpha.h"

#include <cstddef>
#include <cstring>

namespace capture {

// One plain loop that the compiler turns into vector loads, one vector or and vector stores:
// the simd pragma (compiled with -fopenmp-simd, no OpenMP runtime) states that iterations are
// independent, which holds as the ranges do not overlap, so the compiler vectorises it at -O2
// without versioning or a cost model in the way. The pixel moves through memcpy so that no
// alignment is assumed; the compiler makes plain unaligned vector accesses of it.
void MoveResetAlpha(const void* source, void* dest, std::int32_t count) noexcept {
  constexpr std::uint32_t kOpaque = 0xFF000000u;
  const auto* from = static_cast<const std::uint8_t*>(source);
  auto* to = static_cast<std::uint8_t*>(dest);
#pragma omp simd
  for (std::int32_t i = 0; i < count; ++i) {
    const std::size_t offset = static_cast<std::size_t>(i) * sizeof(std::uint32_t);
    std::uint32_t pixel;
    std::memcpy(&pixel, from + offset, sizeof pixel);
    pixel |= kOpaque;
    std::memcpy(to + offset, &pixel, sizeof pixel);
  }
}

}  // namespace capture
