// TBitmap's file and stream operations: through a TBitmapSurface and the codec registry.
#include <string>

#include "imaging/bitmap/bitmap.h"
#include "imaging/codecs/bitmap_codec.h"
#include "imaging/codecs/bitmap_codec_manager.h"
#include "imaging/codecs/bitmap_surface.h"
#include "imaging/imaging_errors.h"
#include "runtime/stream.h"
#include "runtime/text.h"

namespace imaging {

void TBitmap::SaveToFile(const std::string& file_name, const TBitmapCodecSaveParams* save_params) {
  TBitmapSurface surface;
  AssignTo(&surface);
  if (!TBitmapCodecManager::SaveToFile(file_name, surface, save_params)) {
    throw EBitmapSavingFailed(kSBitmapSavingFailed);
  }
}

void TBitmap::SaveToStream(runtime::TStream& stream) {
  TBitmapSurface surface;
  AssignTo(&surface);
  if (!TBitmapCodecManager::SaveToStream(stream, surface, ".png", nullptr)) {
    throw EBitmapSavingFailed(kSBitmapSavingFailed);
  }
}

void TBitmap::LoadFromFile(const std::string& file_name) {
  TBitmapSurface surface;
  const std::int32_t max_size = CanvasClass().GetAttribute(TCanvasAttribute::MaxBitmapSize);
  if (!TBitmapCodecManager::LoadFromFile(file_name, surface, max_size)) {
    throw EBitmapLoadingFailed(runtime::Format(kSBitmapLoadingFailedNamed, file_name.c_str()));
  }
  Assign(&surface);
}

void TBitmap::LoadFromStream(runtime::TStream& stream) {
  const std::int64_t position = stream.Position();
  runtime::TMemoryStream rest;
  runtime::TStream* source = &stream;
  if (position > 0) {
    // Codecs read from the start of what they are given: hand them the bytes from here on.
    rest.CopyFrom(stream, stream.Size() - position);
    rest.SetPosition(0);
    source = &rest;
  } else if (stream.Size() == 0) {
    Clear(0);
    return;
  }
  TBitmapSurface surface;
  const std::int32_t max_size = CanvasClass().GetAttribute(TCanvasAttribute::MaxBitmapSize);
  if (!TBitmapCodecManager::LoadFromStream(*source, surface, max_size)) {
    throw EBitmapLoadingFailed(kSBitmapLoadingFailed);
  }
  Assign(&surface);
}

}  // namespace imaging
