#pragma once

#include <cstdint>

#include "imaging/codecs/bitmap_surface.h"

namespace imaging {

// Row conversions between the surfaces' BGRA premultiplied pixels and the plain (straight
// alpha) layouts the file formats store. `count` pixels each.

// To R, G, B, A with colours divided by alpha (alpha 0 gives black).
void PremultipliedBgraToRgba(const uint8_t* source, uint8_t* dest, int32_t count);
// To R, G, B with colours divided by alpha; alpha dropped.
void PremultipliedBgraToRgb(const uint8_t* source, uint8_t* dest, int32_t count);
// To B, G, R with colours divided by alpha; alpha dropped.
void PremultipliedBgraToBgr(const uint8_t* source, uint8_t* dest, int32_t count);
// From R, G, B, A (straight alpha) to BGRA premultiplied.
void RgbaToPremultipliedBgra(const uint8_t* source, uint8_t* dest, int32_t count);

// BGRA with straight alpha to premultiplied, in place.
void PremultiplyBgraInPlace(uint8_t* pixels, int32_t count);

// Scales `source` down to fit a square of `limit` pixels, aspect kept, with bilinear
// interpolation; a picture that already fits, or limit 0, is copied unchanged.
void FitSurface(const TBitmapSurface& source, int32_t limit_width, int32_t limit_height,
                TBitmapSurface& dest);

}  // namespace imaging
