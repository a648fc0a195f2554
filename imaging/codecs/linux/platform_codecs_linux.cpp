// The Linux codecs behind the registry: our BMP codec and the image libraries.
#include "imaging/codecs/linux/bitmap_codec_bmp.h"
#include "imaging/codecs/linux/bitmap_codec_gif.h"
#include "imaging/codecs/linux/bitmap_codec_jpeg.h"
#include "imaging/codecs/linux/bitmap_codec_jxr.h"
#include "imaging/codecs/linux/bitmap_codec_png.h"
#include "imaging/codecs/linux/bitmap_codec_tiff.h"
#include "imaging/codecs/platform_codecs.h"

namespace imaging {

const TCustomBitmapCodecClass& PlatformCodecClass(TPictureType type) {
  switch (type) {
    case TPictureType::Bmp:
      return BitmapCodecClass<TBitmapCodecBMP>();
    case TPictureType::Jpeg:
      return BitmapCodecClass<TBitmapCodecJPEG>();
    case TPictureType::Gif:
      return BitmapCodecClass<TBitmapCodecGIF>();
    case TPictureType::Tiff:
      return BitmapCodecClass<TBitmapCodecTIFF>();
    case TPictureType::Wmp:
      return BitmapCodecClass<TBitmapCodecJXR>();
    case TPictureType::Png:
    case TPictureType::Icon:  // ".ico" saves PNG data
      break;
  }
  return BitmapCodecClass<TBitmapCodecPNG>();
}

void ReleasePlatformCodecs() {}

}  // namespace imaging
