#pragma once

#include "imaging/codecs/bitmap_codec.h"

namespace imaging {

// The picture types the registry knows, one per codec a platform supplies.
enum class TPictureType { Bmp, Jpeg, Png, Gif, Tiff, Icon, Wmp };

// The codec class of the target's platform for `type`; every type has one on every target.
// Defined once per target: codecs/linux/platform_codecs_linux.cpp, codecs/windows/
// platform_codecs_windows.cpp.
const TCustomBitmapCodecClass& PlatformCodecClass(TPictureType type);

// Frees what the platform's codecs keep for the process (the Windows imaging factory), while
// the platform (COM) is still up. Called by UnregisterBitmapCodecs.
void ReleasePlatformCodecs();

}  // namespace imaging
