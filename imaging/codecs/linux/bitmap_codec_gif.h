#pragma once

#include "imaging/codecs/linux/stream_bitmap_codec.h"

namespace imaging {

// GIF through giflib. Saving quantises to at most 256 colours, deterministically: a picture
// with few enough distinct opaque colours (256, or 255 beside transparency) keeps them exactly
// (palette in order of first appearance, row by row); otherwise giflib's median-cut quantiser
// (GifQuantizeBuffer) makes a palette for the picture. Pixels with alpha below 128 become the
// transparent index. Loading reads the records up to the first frame and decodes that frame
// alone, as a picture of the frame's own size (as the imaging component on Windows does); the
// logical screen's size is not used.
extern const TStreamCodecFormat kGifCodecFormat;
using TBitmapCodecGIF = TStreamBitmapCodecOf<kGifCodecFormat>;

}  // namespace imaging
