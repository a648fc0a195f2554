// On Windows one codec serves every picture type: the imaging component's.
#include "imaging/codecs/platform_codecs.h"
#include "imaging/codecs/windows/bitmap_codec_wic.h"

namespace imaging {

const TCustomBitmapCodecClass& PlatformCodecClass(TPictureType /*type*/) {
  return BitmapCodecClass<TBitmapCodecWIC>();
}

void ReleasePlatformCodecs() {
  // The imaging factory goes with the codecs, while COM is still initialised.
  TCustomBitmapCodecWIC::ReleaseImagingFactory();
}

}  // namespace imaging
