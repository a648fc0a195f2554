#pragma once

#include <string>
#include <string_view>

#include "imaging/codecs/linux/stream_bitmap_codec.h"

namespace imaging {

// GIF through giflib. Saving quantises to at most 256 colours, deterministically: a picture
// with few enough distinct opaque colours (256, or 255 beside transparency) keeps them exactly
// (palette in order of first appearance, row by row); otherwise giflib's median-cut quantiser
// (GifQuantizeBuffer) makes a palette for the picture. Pixels with alpha below 128 become the
// transparent index. Loading reads the records up to the first frame and decodes that frame
// alone, as a picture of the frame's own size (as the imaging component on Windows does); the
// logical screen's size is not used.
class TBitmapCodecGIF : public TStreamBitmapCodec {
 public:
  static std::string_view StaticClassName() { return "TBitmapCodecGIF"; }
  static TImageSizeF GetImageSize(const std::string& file_name);
  static bool IsValid(runtime::TStream& stream);

 protected:
  bool Encode(runtime::TStream& stream, const TBitmapSurface& bitmap,
              const TBitmapCodecSaveParams* save_params) override;
  bool Decode(runtime::TStream& stream, TBitmapSurface& bitmap) override;
};

}  // namespace imaging
