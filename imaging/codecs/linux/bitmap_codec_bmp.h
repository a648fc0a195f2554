#pragma once

#include "imaging/codecs/linux/stream_bitmap_codec.h"

namespace imaging {

// Our own BMP codec. Writes a standard Windows bitmap: BITMAPFILEHEADER + BITMAPINFOHEADER,
// 24 bits per pixel, bottom-up rows padded to 4 bytes, alpha dropped and the colours kept as
// stored (a translucent pixel as composited over black, as the imaging component on Windows
// writes it).
// Reads uncompressed (and bit-field) BMPs of 1, 4, 8, 16, 24 and 32 bits with the core, info
// and V4/V5 headers, top-down or bottom-up; RLE-compressed files are refused.
extern const TStreamCodecFormat kBmpCodecFormat;
using TBitmapCodecBMP = TStreamBitmapCodecOf<kBmpCodecFormat>;

}  // namespace imaging
