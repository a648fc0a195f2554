#include "imaging/register_codecs.h"

#include <array>

#include "imaging/bitmap_codec_manager.h"

#if defined(_WIN32)
#if __has_include("imaging/windows/bitmap_codec_wic.h")
#include "imaging/windows/bitmap_codec_wic.h"
#define CAMSNAP_HAVE_WIC_CODEC 1
#endif
#else
#include "imaging/linux/bitmap_codec_bmp.h"
#include "imaging/linux/bitmap_codec_gif.h"
#include "imaging/linux/bitmap_codec_jpeg.h"
#include "imaging/linux/bitmap_codec_jxr.h"
#include "imaging/linux/bitmap_codec_png.h"
#include "imaging/linux/bitmap_codec_tiff.h"
#endif

namespace imaging {

namespace {

struct TCodecEntry {
  const char* extension;
  const char* description;
  const TCustomBitmapCodecClass* (*codec_class)();
};

template <class Codec>
const TCustomBitmapCodecClass* ClassOf() {
  return &BitmapCodecClass<Codec>();
}

#if defined(_WIN32)
#if defined(CAMSNAP_HAVE_WIC_CODEC)
constexpr auto kBmp = ClassOf<TBitmapCodecWIC>;
constexpr auto kJpeg = ClassOf<TBitmapCodecWIC>;
constexpr auto kPng = ClassOf<TBitmapCodecWIC>;
constexpr auto kGif = ClassOf<TBitmapCodecWIC>;
constexpr auto kTiff = ClassOf<TBitmapCodecWIC>;
constexpr auto kIco = ClassOf<TBitmapCodecWIC>;
constexpr auto kWmp = ClassOf<TBitmapCodecWIC>;
#endif
#else
constexpr auto kBmp = ClassOf<TBitmapCodecBMP>;
constexpr auto kJpeg = ClassOf<TBitmapCodecJPEG>;
constexpr auto kPng = ClassOf<TBitmapCodecPNG>;
constexpr auto kGif = ClassOf<TBitmapCodecGIF>;
constexpr auto kTiff = ClassOf<TBitmapCodecTIFF>;
constexpr auto kIco = ClassOf<TBitmapCodecPNG>;  // ".ico" saves PNG data
constexpr auto kWmp = ClassOf<TBitmapCodecJXR>;
#define CAMSNAP_HAVE_CODECS 1
#endif

#if defined(CAMSNAP_HAVE_WIC_CODEC)
#define CAMSNAP_HAVE_CODECS 1
#endif

#if defined(CAMSNAP_HAVE_CODECS)
// The nine entries in their order, all able to save.
const std::array<TCodecEntry, 9> kEntries = {{
    {".bmp", "Bitmaps", kBmp},
    {".jpg", "JPEG Images", kJpeg},
    {".jpeg", "JPEG Images", kJpeg},
    {".png", "PNG Images", kPng},
    {".gif", "GIF Images", kGif},
    {".tif", "TIFF Images", kTiff},
    {".tiff", "TIFF Images", kTiff},
    {".ico", "Icons", kIco},
    {".wmp", "WMP Images", kWmp},
}};
#endif

}  // namespace

void RegisterBitmapCodecs() {
#if defined(CAMSNAP_HAVE_CODECS)
  for (const auto& entry : kEntries) {
    TBitmapCodecManager::RegisterBitmapCodecClass(entry.extension, entry.description, true,
                                                  *entry.codec_class());
  }
#endif
}

void UnregisterBitmapCodecs() {
#if defined(CAMSNAP_HAVE_CODECS)
  for (const auto& entry : kEntries)
    TBitmapCodecManager::UnregisterBitmapCodecClass(entry.extension);
#endif
#if defined(CAMSNAP_HAVE_WIC_CODEC)
  // The imaging factory goes with the codecs, while COM is still initialised.
  TCustomBitmapCodecWIC::ReleaseImagingFactory();
#endif
  TBitmapCodecManager::UnInitialize();
}

}  // namespace imaging
