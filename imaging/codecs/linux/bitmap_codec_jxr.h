#pragma once

#include <string>
#include <string_view>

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
class TBitmapCodecJXR : public TStreamBitmapCodec {
 public:
  static std::string_view StaticClassName() { return "TBitmapCodecJXR"; }
  static TImageSizeF GetImageSize(const std::string& file_name);
  // The JPEG XR file signature; the position is left as it was.
  static bool IsValid(runtime::TStream& stream);

 protected:
  bool Encode(runtime::TStream& stream, const TBitmapSurface& bitmap,
              const TBitmapCodecSaveParams* save_params) override;
  bool Decode(runtime::TStream& stream, TBitmapSurface& bitmap) override;
};

}  // namespace imaging
