#pragma once

#include <string>
#include <string_view>

#include "imaging/bitmap_codec.h"

namespace imaging {

// The ".wmp" (JPEG XR) entry on Linux. No encoder or decoder is wired in, so every operation
// fails: saving returns false ("Saving bitmap failed.") without creating a file.
class TBitmapCodecWMP : public TCustomBitmapCodec {
 public:
  static std::string_view StaticClassName() { return "TBitmapCodecWMP"; }
  static TImageSizeF GetImageSize(const std::string& /*file_name*/) { return {}; }
  static bool IsValid(runtime::TStream& /*stream*/) { return false; }

  bool LoadFromFile(const std::string&, TBitmapSurface&, int32_t) override { return false; }
  bool LoadThumbnailFromFile(const std::string&, float, float, bool, TBitmapSurface&) override {
    return false;
  }
  bool LoadFromStream(runtime::TStream&, TBitmapSurface&, int32_t) override { return false; }
  bool SaveToFile(const std::string&, const TBitmapSurface&,
                  const TBitmapCodecSaveParams*) override {
    return false;
  }
  bool SaveToStream(runtime::TStream&, const TBitmapSurface&, const std::string&,
                    const TBitmapCodecSaveParams*) override {
    return false;
  }
};

}  // namespace imaging
