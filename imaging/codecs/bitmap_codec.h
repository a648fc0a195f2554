#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "imaging/bitmap/bitmap_surface.h"
#include "runtime/stream.h"

namespace imaging {

// The most pixels any load decodes, on every target: 16384 x 16384, a surface of 1 GiB. A
// picture that claims more is refused before anything is allocated for it, with
// EBitmapTooLarge (CheckLoadPixels).
inline constexpr int64_t kMaxLoadPixels = int64_t{1} << 28;

// Raises EBitmapTooLarge "Loading bitmap failed: the picture has more than 268435456 pixels."
// when a picture of `width` x `height` is above kMaxLoadPixels. Called by every codec once it
// knows the picture's size, from its own code (never from inside a C library's callback).
void CheckLoadPixels(int64_t width, int64_t height);

// Options of a save; given as a pointer that may be null (no options).
struct TBitmapCodecSaveParams {
  int32_t Quality = 100;  // a percentage, used by lossy encoders (JPEG)
};

// Width and height of a picture file in pixels, as floats; (0, 0) when unknown.
struct TImageSizeF {
  float Width = 0.0f;
  float Height = 0.0f;
};

// The abstract codec: an instance is made by its codec class for one call and freed after it.
// All operations return true for success. Surfaces hold BGRA, premultiplied, top row first.
// Main thread (or one thread at a time).
class TCustomBitmapCodec {
 public:
  TCustomBitmapCodec() = default;
  TCustomBitmapCodec(const TCustomBitmapCodec&) = delete;
  TCustomBitmapCodec& operator=(const TCustomBitmapCodec&) = delete;
  virtual ~TCustomBitmapCodec() = default;

  // Decode into `bitmap`; `max_size_limit` 0 means no limit, else a larger picture is scaled
  // down to fit a square of that size, aspect kept.
  virtual bool LoadFromFile(const std::string& file_name, TBitmapSurface& bitmap,
                            int32_t max_size_limit) = 0;
  virtual bool LoadThumbnailFromFile(const std::string& file_name, float fit_width,
                                     float fit_height, bool use_embedded,
                                     TBitmapSurface& bitmap) = 0;
  virtual bool LoadFromStream(runtime::TStream& stream, TBitmapSurface& bitmap,
                              int32_t max_size_limit) = 0;
  // Encode `bitmap`; may raise runtime::EFCreateError when the file cannot be created.
  virtual bool SaveToFile(const std::string& file_name, const TBitmapSurface& bitmap,
                          const TBitmapCodecSaveParams* save_params) = 0;
  // Encode at the stream's position; `extension` (with its dot) chooses the container.
  virtual bool SaveToStream(runtime::TStream& stream, const TBitmapSurface& bitmap,
                            const std::string& extension,
                            const TBitmapCodecSaveParams* save_params) = 0;
};

// A codec "class reference": the class-level operations (called without an instance) and the
// maker of instances. Registered by reference and compared by address; one static object per
// codec class (see BitmapCodecClass below), alive for the whole process.
class TCustomBitmapCodecClass {
 public:
  virtual ~TCustomBitmapCodecClass() = default;
  virtual std::string_view ClassName() const = 0;
  // Width and height without decoding the pixels; (0, 0) when unreadable.
  virtual TImageSizeF GetImageSize(const std::string& file_name) const = 0;
  // Whether the stream holds a picture this codec reads; the position is left as it was.
  virtual bool IsValid(runtime::TStream& stream) const = 0;
  // A new instance for one call.
  virtual std::unique_ptr<TCustomBitmapCodec> Create() const = 0;
};

// The class reference of codec `Codec`, which supplies
//   static std::string_view StaticClassName();
//   static TImageSizeF GetImageSize(const std::string&);
//   static bool IsValid(runtime::TStream&);
// and a default constructor.
template <class Codec>
class TBitmapCodecClassOf final : public TCustomBitmapCodecClass {
 public:
  std::string_view ClassName() const override { return Codec::StaticClassName(); }
  TImageSizeF GetImageSize(const std::string& file_name) const override {
    return Codec::GetImageSize(file_name);
  }
  bool IsValid(runtime::TStream& stream) const override { return Codec::IsValid(stream); }
  std::unique_ptr<TCustomBitmapCodec> Create() const override { return std::make_unique<Codec>(); }
};

// The one class reference object of `Codec`.
template <class Codec>
const TCustomBitmapCodecClass& BitmapCodecClass() {
  static const TBitmapCodecClassOf<Codec> codec_class;
  return codec_class;
}

}  // namespace imaging
