#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace imaging {

// A block of pixel memory from the C heap. The codecs' surfaces and the memory store use the
// same kind of block, so a decoded picture can change hands without being copied.
struct TFreePixelMemory {
  void operator()(std::uint8_t* p) const { std::free(p); }
};
using TPixelMemory = std::unique_ptr<std::uint8_t, TFreePixelMemory>;

}  // namespace imaging
