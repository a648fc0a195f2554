#include "imaging/codecs/linux/stream_bitmap_codec.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "imaging/codecs/linux/pixel_conversion.h"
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

TImageSizeF DecodedImageSize(TStreamBitmapCodec& codec, const std::string& file_name) {
  TBitmapSurface surface;
  if (!codec.LoadFromFile(file_name, surface, 0))
    return {};
  return {static_cast<float>(surface.Width()), static_cast<float>(surface.Height())};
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
  FitSurface(full, static_cast<int32_t>(std::lround(fit_width)),
             static_cast<int32_t>(std::lround(fit_height)), bitmap);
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
  const bool fits = max_size_limit <= 0 ||
                    (decoded.Width() <= max_size_limit && decoded.Height() <= max_size_limit);
  if (fits) {
    bitmap.MoveFrom(decoded);  // the decoded block itself, not a copy
  } else {
    FitSurface(decoded, max_size_limit, max_size_limit, bitmap);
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
