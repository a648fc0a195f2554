#pragma once

#include <memory>
#include <string>

#include "imaging/bitmap/bitmap.h"

namespace runtime {
class TStream;
}

namespace imaging {

struct TBitmapCodecSaveParams;

// A bitmap's file and stream operations: the bitmap's pixels go to an encoder as a
// TBitmapSurface, and a decoded surface comes back into the bitmap, through the codec registry
// (TBitmapCodecManager). Main thread only, as the bitmap itself.

// Saving raises EBitmapSavingFailed "Saving bitmap failed." when no codec wrote the picture;
// the codec's own errors (a file that cannot be made) pass through. SaveToStream writes PNG.
void SaveToFile(TBitmap& bitmap, const std::string& file_name,
                const TBitmapCodecSaveParams* save_params = nullptr);
void SaveToStream(TBitmap& bitmap, runtime::TStream& stream);

// Loading raises EBitmapLoadingFailed (with the file name for a file) and leaves the bitmap as
// it was; a picture larger than the canvas class's MaxBitmapSize is scaled down to fit it.
// LoadFromStream reads from the stream's position to its end; an empty stream clears the bitmap.
void LoadFromFile(TBitmap& bitmap, const std::string& file_name);
void LoadFromStream(TBitmap& bitmap, runtime::TStream& stream);

// A new bitmap loaded by LoadFromFile / LoadFromStream.
std::unique_ptr<TBitmap> CreateFromFile(const std::string& file_name);
std::unique_ptr<TBitmap> CreateFromStream(runtime::TStream& stream);

}  // namespace imaging
