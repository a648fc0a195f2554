#pragma once

#include <string>
#include <string_view>

#include "imaging/codecs/linux/stream_bitmap_codec.h"

namespace imaging {

// TIFF through libtiff: writes one 8-bit RGBA strip image with straight (unassociated) alpha,
// LZW-compressed; reads any TIFF libtiff's RGBA reader understands (first directory).
class TBitmapCodecTIFF : public TStreamBitmapCodec {
 public:
  static std::string_view StaticClassName() { return "TBitmapCodecTIFF"; }
  static TImageSizeF GetImageSize(const std::string& file_name);
  static bool IsValid(runtime::TStream& stream);

 protected:
  bool Encode(runtime::TStream& stream, const TBitmapSurface& bitmap,
              const TBitmapCodecSaveParams* save_params) override;
  bool Decode(runtime::TStream& stream, TBitmapSurface& bitmap) override;
};

}  // namespace imaging
