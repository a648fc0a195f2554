#pragma once

namespace imaging {

// The one place that registers the codecs for the nine picture extensions at start-up, in
// order: .bmp .jpg .jpeg .png .gif .tif .tiff .ico .wmp, all able to save. Windows: the WIC
// codec for every entry; Linux: the codecs of imaging/codecs/linux (the platform picks the codec
// class, codecs/platform_codecs.h). Main thread, before any window.
void RegisterBitmapCodecs();
// Removes them again (and frees the registry list) at shutdown.
void UnregisterBitmapCodecs();

}  // namespace imaging
