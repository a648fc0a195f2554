#pragma once

#include <cstdint>

#include "imaging/codecs/bitmap_surface.h"

namespace imaging {

// Row conversions between the surfaces' BGRA premultiplied pixels and the plain (straight
// alpha) layouts the file formats store. `count` pixels each.

// To R, G, B, A with colours divided by alpha (alpha 0 gives black).
void PremultipliedBgraToRgba(const uint8_t* source, uint8_t* dest, int32_t count);
// To R, G, B with alpha dropped and the colours kept as stored: a translucent pixel becomes its
// colour composited over black, as the imaging component on Windows converts it.
void PremultipliedBgraToRgb(const uint8_t* source, uint8_t* dest, int32_t count);
// To B, G, R in the same way, by the fastest of the ways below that the processor has. `source`
// and `dest` do not overlap; exactly `count` * 3 bytes of `dest` are written.
void PremultipliedBgraToBgr(const uint8_t* source, uint8_t* dest, int32_t count);

// The ways of the BGR conversion: byte by byte, four pixels per 16-byte shuffle (SSSE3), and
// thirty-two pixels per round of 32-byte shuffles (AVX2). All give the same bytes; the choice
// is offered so that each way the processor has can be checked.
enum class TBgrConversion { Bytes, Ssse3, Avx2 };
bool BgrConversionAvailable(TBgrConversion way);
void PremultipliedBgraToBgr(TBgrConversion way, const uint8_t* source, uint8_t* dest,
                            int32_t count);
// From R, G, B, A (straight alpha) to BGRA premultiplied.
void RgbaToPremultipliedBgra(const uint8_t* source, uint8_t* dest, int32_t count);

// BGRA with straight alpha to premultiplied, in place.
void PremultiplyBgraInPlace(uint8_t* pixels, int32_t count);

}  // namespace imaging
