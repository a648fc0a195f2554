#pragma once

#include "imaging/codecs/linux/stream_bitmap_codec.h"

namespace imaging {

// JPEG XR (".wmp") through Debian's jxrlib, for saving only. Saving writes the surface as 32-bit
// premultiplied BGRA, the surface's own layout: losslessly at Quality 100 (or without save
// parameters), otherwise with a coarser quantiser as Quality falls; alpha is always kept
// losslessly.
// Loading is refused ("Loading bitmap failed."): jxrlib is not safe on hostile input (its
// parser asserts, reads out of bounds, divides by zero and allocates what a header claims), and
// nothing in the program loads pictures, so its parser is kept out of the process altogether.
// IsValid still recognises the signature, so a JPEG XR stream fails here and reaches no other
// codec; GetImageSize answers (0, 0). One instance per call, one thread.
extern const TStreamCodecFormat kJxrCodecFormat;
using TBitmapCodecJXR = TStreamBitmapCodecOf<kJxrCodecFormat>;

}  // namespace imaging
