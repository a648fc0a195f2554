#include "imaging/codecs/register_codecs.h"

#include <array>

#include "imaging/codecs/bitmap_codec_manager.h"
#include "imaging/codecs/platform_codecs.h"

namespace imaging {

namespace {

struct TCodecEntry {
  const char* extension;
  const char* description;
  TPictureType type;
};

// The nine entries in their order, all able to save.
constexpr std::array<TCodecEntry, 9> kEntries = {{
    {".bmp", "Bitmaps", TPictureType::Bmp},
    {".jpg", "JPEG Images", TPictureType::Jpeg},
    {".jpeg", "JPEG Images", TPictureType::Jpeg},
    {".png", "PNG Images", TPictureType::Png},
    {".gif", "GIF Images", TPictureType::Gif},
    {".tif", "TIFF Images", TPictureType::Tiff},
    {".tiff", "TIFF Images", TPictureType::Tiff},
    {".ico", "Icons", TPictureType::Icon},
    {".wmp", "WMP Images", TPictureType::Wmp},
}};

}  // namespace

void RegisterBitmapCodecs() {
  for (const auto& entry : kEntries) {
    TBitmapCodecManager::RegisterBitmapCodecClass(entry.extension, entry.description, true,
                                                  PlatformCodecClass(entry.type));
  }
}

void UnregisterBitmapCodecs() {
  for (const auto& entry : kEntries)
    TBitmapCodecManager::UnregisterBitmapCodecClass(entry.extension);
  ReleasePlatformCodecs();
  TBitmapCodecManager::UnInitialize();
}

}  // namespace imaging
