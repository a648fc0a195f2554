#pragma once

#include "imaging/codecs/linux/stream_bitmap_codec.h"

namespace imaging {

// PNG through libpng: writes 8-bit RGBA with straight alpha (the surface's colours divided by
// alpha); reads every PNG colour type and depth into BGRA premultiplied. Also serves ".ico",
// whose saving writes PNG data as on Windows.
extern const TStreamCodecFormat kPngCodecFormat;
using TBitmapCodecPNG = TStreamBitmapCodecOf<kPngCodecFormat>;

}  // namespace imaging
