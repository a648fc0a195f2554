#pragma once

#include <cstdint>

namespace imaging {

// Premultiplied BGRA pixels to B, G, R with alpha dropped and the colours kept as stored: a
// translucent pixel becomes its colour composited over black, as the imaging component on
// Windows converts it. The row conversion of the BMP (and JPEG) encoders on both targets.

// `count` pixels, by the fastest of the ways below that the processor has. `source` and `dest`
// do not overlap; exactly `count` * 3 bytes of `dest` are written.
void PremultipliedBgraToBgr(const uint8_t* source, uint8_t* dest, int32_t count);

// The ways of the conversion: byte by byte, four pixels per 16-byte shuffle (SSSE3), and
// thirty-two pixels per round of 32-byte shuffles (AVX2, not on Windows). All give the same
// bytes; the choice is offered so that each way the processor has can be checked.
enum class TBgrConversion { Bytes, Ssse3, Avx2 };
bool BgrConversionAvailable(TBgrConversion way);
void PremultipliedBgraToBgr(TBgrConversion way, const uint8_t* source, uint8_t* dest,
                            int32_t count);

}  // namespace imaging
