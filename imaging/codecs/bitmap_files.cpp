#include "imaging/codecs/bitmap_files.h"

#include <new>
#include <string>

#include "imaging/bitmap/bitmap_data.h"
#include "imaging/bitmap/bitmap_surface.h"
#include "imaging/codecs/bitmap_codec.h"
#include "imaging/codecs/bitmap_codec_manager.h"
#include "imaging/imaging_errors.h"
#include "runtime/exception.h"
#include "runtime/stream.h"
#include "runtime/text.h"

namespace imaging {

namespace {

// Hands `bitmap`'s pixels to an encoder as a surface: the mapped rows themselves when they are
// gap-free BGRA (no copy), else a copy (AssignTo). Unmaps when it goes.
class TLentSurface {
 public:
  explicit TLentSurface(TBitmap& bitmap) : bitmap_(bitmap) {
    if (!bitmap.IsEmpty() && !bitmap.Mapped() && bitmap.Map(TMapAccess::Read, data_)) {
      if (data_.FPixelFormat == TPixelFormat::BGRA && data_.Pitch == data_.FWidth * 4) {
        surface_.Borrow(data_.FWidth, data_.FHeight, TPixelFormat::BGRA, data_.Data);
        lent_ = true;
        return;
      }
      bitmap.Unmap(data_);
    }
    bitmap.AssignTo(&surface_);
  }
  TLentSurface(const TLentSurface&) = delete;
  TLentSurface& operator=(const TLentSurface&) = delete;
  ~TLentSurface() {
    if (lent_)
      bitmap_.Unmap(data_);
  }
  const TBitmapSurface& Surface() const { return surface_; }

 private:
  TBitmap& bitmap_;  // not owning
  TBitmapData data_;
  TBitmapSurface surface_;
  bool lent_ = false;  // surface_ shows the mapped rows of bitmap_
};

}  // namespace

void SaveToFile(TBitmap& bitmap, const std::string& file_name,
                const TBitmapCodecSaveParams* save_params) {
  const TLentSurface lent(bitmap);
  if (!TBitmapCodecManager::SaveToFile(file_name, lent.Surface(), save_params)) {
    throw EBitmapSavingFailed(kSBitmapSavingFailed);
  }
}

void SaveToStream(TBitmap& bitmap, runtime::TStream& stream) {
  const TLentSurface lent(bitmap);
  if (!TBitmapCodecManager::SaveToStream(stream, lent.Surface(), ".png", nullptr)) {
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

void LoadFromFile(TBitmap& bitmap, const std::string& file_name) {
  TBitmapSurface surface;
  const std::int32_t max_size = bitmap.CanvasClass().GetAttribute(TCanvasAttribute::MaxBitmapSize);
  bool loaded = false;
  try {
    loaded = DecodeSafely([&] {
      if (!TBitmapCodecManager::LoadFromFile(file_name, surface, max_size))
        return false;
      bitmap.TakeSurface(surface);
      return true;
    });
  } catch (const EBitmapTooLarge&) {
    throw EBitmapTooLarge(runtime::Format(kSBitmapTooLargeNamed, file_name.c_str(),
                                          static_cast<long long>(kMaxLoadPixels)));
  }
  if (!loaded)
    throw EBitmapLoadingFailed(runtime::Format(kSBitmapLoadingFailedNamed, file_name.c_str()));
}

void LoadFromStream(TBitmap& bitmap, runtime::TStream& stream) {
  const std::int64_t position = stream.Position();
  const std::int64_t size = stream.Size();
  if (position == 0 && size == 0) {
    bitmap.Clear(0);
    return;
  }
  // At or past the end there is nothing to read (a count of 0 would mean "everything" to
  // CopyFrom, and a negative one is no count at all).
  if (position < 0 || position >= size)
    throw EBitmapLoadingFailed(kSBitmapLoadingFailed);
  TBitmapSurface surface;
  const std::int32_t max_size = bitmap.CanvasClass().GetAttribute(TCanvasAttribute::MaxBitmapSize);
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
    bitmap.TakeSurface(surface);
    return true;
  });
  if (!loaded)
    throw EBitmapLoadingFailed(kSBitmapLoadingFailed);
}

std::unique_ptr<TBitmap> CreateFromFile(const std::string& file_name) {
  auto bitmap = std::make_unique<TBitmap>();
  LoadFromFile(*bitmap, file_name);
  return bitmap;
}

std::unique_ptr<TBitmap> CreateFromStream(runtime::TStream& stream) {
  auto bitmap = std::make_unique<TBitmap>();
  LoadFromStream(*bitmap, stream);
  return bitmap;
}

}  // namespace imaging
