#pragma once

#include "imaging/codecs/linux/stream_bitmap_codec.h"

namespace imaging {

// TIFF through libtiff: writes one 8-bit RGBA strip image with straight (unassociated) alpha,
// LZW-compressed; reads any TIFF libtiff's RGBA reader understands (first directory).
extern const TStreamCodecFormat kTiffCodecFormat;
using TBitmapCodecTIFF = TStreamBitmapCodecOf<kTiffCodecFormat>;

}  // namespace imaging
