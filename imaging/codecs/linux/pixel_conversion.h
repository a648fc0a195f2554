#pragma once

#include <cstdint>

#include "imaging/bitmap/bitmap_surface.h"
#include "imaging/codecs/bgr_conversion.h"

namespace imaging {

// Row conversions between the surfaces' BGRA premultiplied pixels and the plain (straight
// alpha) layouts the file formats store. `count` pixels each.

// To R, G, B, A with colours divided by alpha (alpha 0 gives black).
void PremultipliedBgraToRgba(const uint8_t* source, uint8_t* dest, int32_t count);
// To R, G, B with alpha dropped and the colours kept as stored: a translucent pixel becomes its
// colour composited over black, as the imaging component on Windows converts it.
void PremultipliedBgraToRgb(const uint8_t* source, uint8_t* dest, int32_t count);
// To B, G, R in the same way: PremultipliedBgraToBgr (imaging/codecs/bgr_conversion.h).
// From R, G, B, A (straight alpha) to BGRA premultiplied.
void RgbaToPremultipliedBgra(const uint8_t* source, uint8_t* dest, int32_t count);

// BGRA with straight alpha to premultiplied, in place.
void PremultiplyBgraInPlace(uint8_t* pixels, int32_t count);

}  // namespace imaging
