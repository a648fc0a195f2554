#include "imaging/codecs/linux/pixel_conversion.h"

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
