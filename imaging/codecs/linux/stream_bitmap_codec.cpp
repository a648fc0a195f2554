#include "imaging/codecs/linux/stream_bitmap_codec.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "imaging/bitmap/surface_scaling.h"
#include "imaging/imaging_errors.h"
#include "runtime/exception.h"
#include "runtime/safe_file_save.h"

namespace imaging {

bool StreamStartsWith(runtime::TStream& stream, const void* signature, int64_t length) {
  const int64_t position = stream.Position();
  if (position < 0)
    return false;
  std::vector<uint8_t> head(static_cast<size_t>(length));
  const int64_t got = stream.Read(head.data(), length);
  stream.SetPosition(position);
  return got == length &&
         std::equal(head.begin(), head.end(), static_cast<const uint8_t*>(signature));
}

bool TStreamBitmapCodec::LoadFromFile(const std::string& file_name, TBitmapSurface& bitmap,
                                      int32_t max_size_limit) {
  try {
    runtime::TFileStream stream(file_name, runtime::TFileMode::OpenRead);
    return LoadFromStream(stream, bitmap, max_size_limit);
  } catch (const runtime::EFOpenError&) {
    return false;
  }
}

bool TStreamBitmapCodec::LoadThumbnailFromFile(const std::string& file_name, float fit_width,
                                               float fit_height, bool /*use_embedded*/,
                                               TBitmapSurface& bitmap) {
  TBitmapSurface full;
  if (!LoadFromFile(file_name, full, 0))
    return false;
  int32_t width = 0;
  int32_t height = 0;
  FitSize(full.Width(), full.Height(), static_cast<int32_t>(std::lround(fit_width)),
          static_cast<int32_t>(std::lround(fit_height)), width, height);
  if (width == full.Width() && height == full.Height()) {
    bitmap.MoveFrom(full);
  } else {
    ScaleSurface(full, width, height, bitmap);
  }
  return true;
}

bool TStreamBitmapCodec::LoadFromStream(runtime::TStream& stream, TBitmapSurface& bitmap,
                                        int32_t max_size_limit) {
  TBitmapSurface decoded;
  bool ok = false;
  try {
    ok = Decode(stream, decoded);
  } catch (const runtime::EStreamError&) {
    ok = false;  // a truncated or unreadable stream is a failed load
  }
  if (!ok)
    return false;
  int32_t width = 0;
  int32_t height = 0;
  FitSize(decoded.Width(), decoded.Height(), max_size_limit, max_size_limit, width, height);
  if (width == decoded.Width() && height == decoded.Height()) {
    bitmap.MoveFrom(decoded);  // the decoded block itself, not a copy
  } else {
    ScaleSurface(decoded, width, height, bitmap);
  }
  return true;
}

bool TStreamBitmapCodec::SaveToFile(const std::string& file_name, const TBitmapSurface& bitmap,
                                    const TBitmapCodecSaveParams* save_params) {
  return runtime::SaveFileAtomically(file_name, [&](runtime::TStream& stream) {
    return SaveToStream(stream, bitmap, {}, save_params);
  });
}

bool TStreamBitmapCodec::SaveToStream(runtime::TStream& stream, const TBitmapSurface& bitmap,
                                      const std::string& /*extension*/,
                                      const TBitmapCodecSaveParams* save_params) {
  if (bitmap.Width() <= 0 || bitmap.Height() <= 0 || bitmap.Bits() == nullptr)
    return false;
  if (bitmap.BytesPerPixel() != 4)
    return false;  // the surfaces of this system hold BGRA
  try {
    return Encode(stream, bitmap, save_params);
  } catch (const runtime::EWriteError&) {
    return false;
  }
}

}  // namespace imaging
