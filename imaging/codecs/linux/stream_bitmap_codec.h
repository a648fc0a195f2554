#pragma once

#include <cstdint>
#include <string>

#include "imaging/codecs/bitmap_codec.h"
#include "runtime/exception.h"

namespace imaging {

// Base of the Linux codecs, which encode and decode through a stream: SaveToFile goes through
// SaveFileAtomically (no partial or empty file on failure), LoadFromFile reads a TFileStream,
// and the size limit and thumbnails are done by scaling the decoded surface (bilinear, aspect
// kept). Descendants supply Encode and Decode. Every encoder refuses a 0 x 0 picture (false),
// so saving an empty bitmap leaves no file behind and reports "Saving bitmap failed.", as the
// Windows encoders do. One instance per call, one thread.
class TStreamBitmapCodec : public TCustomBitmapCodec {
 public:
  bool LoadFromFile(const std::string& file_name, TBitmapSurface& bitmap,
                    int32_t max_size_limit) override;
  bool LoadThumbnailFromFile(const std::string& file_name, float fit_width, float fit_height,
                             bool use_embedded, TBitmapSurface& bitmap) override;
  bool LoadFromStream(runtime::TStream& stream, TBitmapSurface& bitmap,
                      int32_t max_size_limit) override;
  bool SaveToFile(const std::string& file_name, const TBitmapSurface& bitmap,
                  const TBitmapCodecSaveParams* save_params) override;
  bool SaveToStream(runtime::TStream& stream, const TBitmapSurface& bitmap,
                    const std::string& extension,
                    const TBitmapCodecSaveParams* save_params) override;

 protected:
  // Writes `bitmap` (BGRA, premultiplied, non-empty) at the stream's position; false when the
  // library or a stream write failed.
  virtual bool Encode(runtime::TStream& stream, const TBitmapSurface& bitmap,
                      const TBitmapCodecSaveParams* save_params) = 0;
  // Reads a picture from the stream's position into a BGRA premultiplied surface.
  virtual bool Decode(runtime::TStream& stream, TBitmapSurface& bitmap) = 0;
};

// Whether the stream's next bytes equal `signature`; the position is left as it was.
bool StreamStartsWith(runtime::TStream& stream, const void* signature, int64_t length);

// Decodes the whole file with `codec` and reports its size; (0, 0) when unreadable.
TImageSizeF DecodedImageSize(TStreamBitmapCodec& codec, const std::string& file_name);

}  // namespace imaging
