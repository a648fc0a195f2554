#pragma once

#include <cstdint>

namespace capture {

// Copies `count` 32-bit pixels from `source` to `dest`, setting each copy's alpha byte (bits
// 24 to 31, the fourth byte in memory) to 0xFF; blue, green and red unchanged. A count of 0 or
// less copies nothing. The ranges must not overlap, or be the same (the alpha set in place); no
// alignment is required.
void MoveResetAlpha(const void* source, void* dest, std::int32_t count) noexcept;

}  // namespace capture
