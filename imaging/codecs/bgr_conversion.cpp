#include "imaging/codecs/bgr_conversion.h"

#include <cstddef>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace imaging {

namespace {

// The rows never overlap (restrict): the plain byte moves, for the tails and for processors
// without the shuffles below.
void BgraToBgrBytes(const uint8_t* __restrict source, uint8_t* __restrict dest, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    dest[3 * i] = source[4 * i];
    dest[3 * i + 1] = source[4 * i + 1];
    dest[3 * i + 2] = source[4 * i + 2];
  }
}

#if defined(__x86_64__)
// Four pixels at a time with one byte shuffle.
__attribute__((target("ssse3"))) void BgraToBgrSsse3(const uint8_t* __restrict source,
                                                     uint8_t* __restrict dest, size_t count) {
  const __m128i keep_bgr = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
  size_t i = 0;
  // Each store writes 16 bytes of which 12 are kept: the loop stops while 16 still fit.
  for (; i + 6 <= count; i += 4) {
    const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + 4 * i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dest + 3 * i), _mm_shuffle_epi8(pixels, keep_bgr));
  }
  BgraToBgrBytes(source + 4 * i, dest + 3 * i, count - i);
}

// Eight pixels shuffled to their 24 BGR bytes at the bottom of the register.
__attribute__((target("avx2"))) inline __m256i EightToBgr(const uint8_t* source) {
  const __m256i keep_bgr =
      _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1,  //
                       0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
  // The 12 kept bytes of each 16-byte half, side by side.
  const __m256i join_halves = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7);
  const __m256i pixels = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source));
  return _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(pixels, keep_bgr), join_halves);
}

// Thirty-two pixels a round: the four results of eight pixels each are stored 24 bytes apart,
// each store's unused end overwritten by the next one; a third fewer instructions per pixel than
// the 16-byte shuffle.
__attribute__((target("avx2"))) void BgraToBgrAvx2(const uint8_t* __restrict source,
                                                   uint8_t* __restrict dest, size_t count) {
  size_t i = 0;
  for (; i + 32 <= count; i += 32) {
    const uint8_t* in = source + 4 * i;
    uint8_t* out = dest + 3 * i;
    const __m256i a = EightToBgr(in);
    const __m256i b = EightToBgr(in + 32);
    const __m256i c = EightToBgr(in + 64);
    const __m256i d = EightToBgr(in + 96);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), a);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 24), b);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 48), c);
    // The last 24 bytes end the round exactly: 16 + 8.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 72), _mm256_castsi256_si128(d));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 88), _mm256_extracti128_si256(d, 1));
  }
  BgraToBgrSsse3(source + 4 * i, dest + 3 * i, count - i);
}
#endif

size_t PixelCount(int32_t count) {
  return static_cast<size_t>(count > 0 ? count : 0);
}

}  // namespace

bool BgrConversionAvailable(TBgrConversion way) {
  switch (way) {
    case TBgrConversion::Bytes:
      return true;
#if defined(__x86_64__)
    case TBgrConversion::Ssse3:
      return __builtin_cpu_supports("ssse3");
    case TBgrConversion::Avx2:
#if defined(_WIN32)
      // The Windows compiler does not align its stack for 32-byte registers it may spill.
      return false;
#else
      return __builtin_cpu_supports("avx2");
#endif
#else
    case TBgrConversion::Ssse3:
    case TBgrConversion::Avx2:
      return false;
#endif
  }
  return false;
}

void PremultipliedBgraToBgr(TBgrConversion way, const uint8_t* source, uint8_t* dest,
                            int32_t count) {
  switch (way) {
#if defined(__x86_64__)
    case TBgrConversion::Avx2:
      BgraToBgrAvx2(source, dest, PixelCount(count));
      return;
    case TBgrConversion::Ssse3:
      BgraToBgrSsse3(source, dest, PixelCount(count));
      return;
#endif
    default:
      BgraToBgrBytes(source, dest, PixelCount(count));
      return;
  }
}

void PremultipliedBgraToBgr(const uint8_t* source, uint8_t* dest, int32_t count) {
  static const TBgrConversion fastest =
      BgrConversionAvailable(TBgrConversion::Avx2)    ? TBgrConversion::Avx2
      : BgrConversionAvailable(TBgrConversion::Ssse3) ? TBgrConversion::Ssse3
                                                      : TBgrConversion::Bytes;
  PremultipliedBgraToBgr(fastest, source, dest, count);
}

}  // namespace imaging
