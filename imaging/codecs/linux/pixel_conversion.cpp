#include "imaging/codecs/linux/pixel_conversion.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "imaging/bitmap/premultiply.h"

namespace imaging {

void PremultipliedBgraToRgba(const uint8_t* source, uint8_t* dest, int32_t count) {
  for (int32_t i = 0; i < count; ++i, source += 4, dest += 4) {
    const uint8_t a = source[3];
    dest[0] = UnpremultiplyChannel(source[2], a);
    dest[1] = UnpremultiplyChannel(source[1], a);
    dest[2] = UnpremultiplyChannel(source[0], a);
    dest[3] = a;
  }
}

void PremultipliedBgraToRgb(const uint8_t* source, uint8_t* dest, int32_t count) {
  for (int32_t i = 0; i < count; ++i, source += 4, dest += 3) {
    dest[0] = source[2];
    dest[1] = source[1];
    dest[2] = source[0];
  }
}

namespace {

// The rows never overlap (restrict): the plain byte moves, for the tail and for processors
// without the shuffle below.
void BgraToBgrBytes(const uint8_t* __restrict source, uint8_t* __restrict dest, int32_t count) {
  const auto pixels = static_cast<size_t>(count > 0 ? count : 0);
  for (size_t i = 0; i < pixels; ++i) {
    dest[3 * i] = source[4 * i];
    dest[3 * i + 1] = source[4 * i + 1];
    dest[3 * i + 2] = source[4 * i + 2];
  }
}

#if defined(__x86_64__)
// Four pixels at a time with one byte shuffle: as fast as copying the memory.
__attribute__((target("ssse3"))) void BgraToBgrShuffle(const uint8_t* __restrict source,
                                                       uint8_t* __restrict dest, int32_t count) {
  const __m128i keep_bgr = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
  size_t i = 0;
  const auto total = static_cast<size_t>(count > 0 ? count : 0);
  // Each store writes 16 bytes of which 12 are kept: the loop stops while 16 still fit.
  for (; i + 6 <= total; i += 4) {
    const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + 4 * i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dest + 3 * i), _mm_shuffle_epi8(pixels, keep_bgr));
  }
  BgraToBgrBytes(source + 4 * i, dest + 3 * i, static_cast<int32_t>(total - i));
}
#endif

}  // namespace

void PremultipliedBgraToBgr(const uint8_t* source, uint8_t* dest, int32_t count) {
#if defined(__x86_64__)
  static const bool shuffle = __builtin_cpu_supports("ssse3");
  if (shuffle) {
    BgraToBgrShuffle(source, dest, count);
    return;
  }
#endif
  BgraToBgrBytes(source, dest, count);
}

void RgbaToPremultipliedBgra(const uint8_t* source, uint8_t* dest, int32_t count) {
  for (int32_t i = 0; i < count; ++i, source += 4, dest += 4) {
    const uint8_t a = source[3];
    const uint8_t r = source[0], g = source[1], b = source[2];
    dest[0] = PremultiplyChannel(b, a);
    dest[1] = PremultiplyChannel(g, a);
    dest[2] = PremultiplyChannel(r, a);
    dest[3] = a;
  }
}

void PremultiplyBgraInPlace(uint8_t* pixels, int32_t count) {
  for (int32_t i = 0; i < count; ++i, pixels += 4) {
    const uint8_t a = pixels[3];
    pixels[0] = PremultiplyChannel(pixels[0], a);
    pixels[1] = PremultiplyChannel(pixels[1], a);
    pixels[2] = PremultiplyChannel(pixels[2], a);
  }
}

}  // namespace imaging
