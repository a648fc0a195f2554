#pragma once

#include <string>
#include <string_view>

#include "imaging/codecs/linux/stream_bitmap_codec.h"

namespace imaging {

// PNG through libpng: writes 8-bit RGBA with straight alpha (the surface's colours divided by
// alpha); reads every PNG colour type and depth into BGRA premultiplied. Also serves ".ico",
// whose saving writes PNG data as on Windows.
class TBitmapCodecPNG : public TStreamBitmapCodec {
 public:
  static std::string_view StaticClassName() { return "TBitmapCodecPNG"; }
  static TImageSizeF GetImageSize(const std::string& file_name);
  static bool IsValid(runtime::TStream& stream);

 protected:
  bool Encode(runtime::TStream& stream, const TBitmapSurface& bitmap,
              const TBitmapCodecSaveParams* save_params) override;
  bool Decode(runtime::TStream& stream, TBitmapSurface& bitmap) override;
};

}  // namespace imaging
