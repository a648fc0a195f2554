// TBitmap's file and stream operations: through a TBitmapSurface and the codec registry.
#include <new>
#include <string>

#include "imaging/bitmap/bitmap.h"
#include "imaging/codecs/bitmap_codec.h"
#include "imaging/codecs/bitmap_codec_manager.h"
#include "imaging/codecs/bitmap_surface.h"
#include "imaging/imaging_errors.h"
#include "runtime/exception.h"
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

namespace {

// Runs one decode: running out of memory on the way is a failed load like any other.
template <class Decode>
bool DecodeSafely(const Decode& decode) {
  try {
    return decode();
  } catch (const std::bad_alloc&) {
    return false;
  } catch (const runtime::EOutOfMemory&) {
    return false;
  }
}

}  // namespace

void TBitmap::LoadFromFile(const std::string& file_name) {
  TBitmapSurface surface;
  const std::int32_t max_size = CanvasClass().GetAttribute(TCanvasAttribute::MaxBitmapSize);
  const bool loaded = DecodeSafely([&] {
    if (!TBitmapCodecManager::LoadFromFile(file_name, surface, max_size))
      return false;
    TakeSurface(surface);
    return true;
  });
  if (!loaded)
    throw EBitmapLoadingFailed(runtime::Format(kSBitmapLoadingFailedNamed, file_name.c_str()));
}

void TBitmap::LoadFromStream(runtime::TStream& stream) {
  const std::int64_t position = stream.Position();
  const std::int64_t size = stream.Size();
  if (position == 0 && size == 0) {
    Clear(0);
    return;
  }
  // At or past the end there is nothing to read (a count of 0 would mean "everything" to
  // CopyFrom, and a negative one is no count at all).
  if (position < 0 || position >= size)
    throw EBitmapLoadingFailed(kSBitmapLoadingFailed);
  TBitmapSurface surface;
  const std::int32_t max_size = CanvasClass().GetAttribute(TCanvasAttribute::MaxBitmapSize);
  const bool loaded = DecodeSafely([&] {
    runtime::TMemoryStream rest;
    runtime::TStream* source = &stream;
    if (position > 0) {
      // Codecs read from the start of what they are given: hand them the bytes from here on.
      rest.CopyFrom(stream, size - position);
      rest.SetPosition(0);
      source = &rest;
    }
    if (!TBitmapCodecManager::LoadFromStream(*source, surface, max_size))
      return false;
    TakeSurface(surface);
    return true;
  });
  if (!loaded)
    throw EBitmapLoadingFailed(kSBitmapLoadingFailed);
}

}  // namespace imaging
