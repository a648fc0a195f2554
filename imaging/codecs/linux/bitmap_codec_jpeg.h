#pragma once

#include "imaging/codecs/linux/stream_bitmap_codec.h"

namespace imaging {

// JPEG through libjpeg: writes 8-bit RGB (alpha dropped, a translucent pixel as composited over
// black, as on Windows) at the save
// parameters' Quality (1..100) when given, else the library's default 75; reads grey, RGB and
// CMYK Huffman-coded JPEGs into opaque BGRA, row by row as the data arrives. A file that ends
// early, or whose data the library finds corrupt, fails to load rather than giving made-up
// pixels; arithmetic-coded files are refused, as the library cannot tell a cut-off one.
extern const TStreamCodecFormat kJpegCodecFormat;
using TBitmapCodecJPEG = TStreamBitmapCodecOf<kJpegCodecFormat>;

}  // namespace imaging
