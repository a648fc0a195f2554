#pragma once

#include <string>
#include <string_view>

#include "imaging/codecs/linux/stream_bitmap_codec.h"

namespace imaging {

// JPEG XR (".wmp") through Debian's jxrlib. Saving writes the surface as 32-bit premultiplied
// BGRA, the surface's own layout: losslessly at Quality 100 (or without save parameters),
// otherwise with a coarser quantiser as Quality falls; alpha is always kept losslessly.
// Loading reads the 8-bit-per-channel layouts (grey, RGB/BGR with or without alpha, straight or
// premultiplied) into BGRA premultiplied; other layouts (16-bit, floating point, CMYK, ...) are
// refused. One instance per call, one thread.
class TBitmapCodecJXR : public TStreamBitmapCodec {
 public:
  static std::string_view StaticClassName() { return "TBitmapCodecJXR"; }
  static TImageSizeF GetImageSize(const std::string& file_name);
  // A JPEG XR header whose picture has a non-zero size; the position is left as it was.
  static bool IsValid(runtime::TStream& stream);

 protected:
  bool Encode(runtime::TStream& stream, const TBitmapSurface& bitmap,
              const TBitmapCodecSaveParams* save_params) override;
  bool Decode(runtime::TStream& stream, TBitmapSurface& bitmap) override;
};

}  // namespace imaging
