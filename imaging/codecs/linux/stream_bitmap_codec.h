#pragma once

#include <cstdint>
#include <string>
#include <string_view>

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

// What sets one Linux format's codec apart: its class name and four operations, defined in
// the format's own source file (the codec classes below forward to them).
struct TStreamCodecFormat {
  std::string_view class_name;
  TImageSizeF (*image_size)(const std::string& file_name);
  bool (*is_valid)(runtime::TStream& stream);
  // Writes a non-empty BGRA premultiplied surface at the stream's position.
  bool (*encode)(runtime::TStream& stream, const TBitmapSurface& bitmap,
                 const TBitmapCodecSaveParams* save_params);
  // Reads a picture from the stream's position into a BGRA premultiplied surface.
  bool (*decode)(runtime::TStream& stream, TBitmapSurface& bitmap);
};

// The codec class of `Format`, as the codec registry takes it (BitmapCodecClass).
template <const TStreamCodecFormat& Format>
class TStreamBitmapCodecOf final : public TStreamBitmapCodec {
 public:
  static std::string_view StaticClassName() { return Format.class_name; }
  static TImageSizeF GetImageSize(const std::string& file_name) {
    return Format.image_size(file_name);
  }
  static bool IsValid(runtime::TStream& stream) { return Format.is_valid(stream); }

 protected:
  bool Encode(runtime::TStream& stream, const TBitmapSurface& bitmap,
              const TBitmapCodecSaveParams* save_params) override {
    return Format.encode(stream, bitmap, save_params);
  }
  bool Decode(runtime::TStream& stream, TBitmapSurface& bitmap) override {
    return Format.decode(stream, bitmap);
  }
};

// Whether the stream's next bytes equal `signature`; the position is left as it was.
bool StreamStartsWith(runtime::TStream& stream, const void* signature, int64_t length);

}  // namespace imaging
