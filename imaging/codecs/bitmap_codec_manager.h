#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "imaging/codecs/bitmap_codec.h"

namespace imaging {

// The registry of codec classes keyed by file extension (class-level members only). Filled at
// start-up by RegisterBitmapCodecs (imaging/codecs/register_codecs.h) on the main thread before any
// window exists and only read afterwards; it has no lock.
//
// Extensions compare case-insensitively; the comparison folds ASCII letters only (bytes of
// UTF-8 sequences compare exactly), which covers every registered extension.
class TBitmapCodecManager {
 public:
  struct TBitmapCodecClassDescriptor {
    std::string Extension;                                      // with its leading dot, e.g. ".bmp"
    std::string Description;                                    // file type name for file dialogs
    const TCustomBitmapCodecClass* BitmapCodecClass = nullptr;  // not owning (static object)
    bool CanSave = false;
  };

  TBitmapCodecManager() = delete;

  // Makes the list on first use and appends an entry; repeats are allowed.
  static void RegisterBitmapCodecClass(const std::string& extension, const std::string& description,
                                       bool can_save,
                                       const TCustomBitmapCodecClass& bitmap_codec_class);
  // Removes every entry with this extension (ASCII case ignored), last to first.
  static void UnregisterBitmapCodecClass(const std::string& extension);
  // Frees the list; afterwards the registry is as if never filled.
  static void UnInitialize();

  static bool CodecExists(const std::string& file_name);
  // "*.bmp;*.jpg;..." in registration order.
  static std::string GetFileTypes();
  // "All Files (<types>)|<types>|Bitmaps (*.bmp)|*.bmp|..."; empty when nothing is registered.
  static std::string GetFilterString();
  static TImageSizeF GetImageSize(const std::string& file_name);

  static bool LoadFromFile(const std::string& file_name, TBitmapSurface& bitmap,
                           int32_t max_size_limit);
  // Asks each codec class in registration order whether it reads the stream (IsValid).
  static bool LoadFromStream(runtime::TStream& stream, TBitmapSurface& bitmap,
                             int32_t max_size_limit);
  static bool LoadThumbnailFromFile(const std::string& file_name, float fit_width, float fit_height,
                                    bool use_embedded, TBitmapSurface& bitmap);
  // Every saving entry matching the file name's extension encodes in turn; the last result
  // counts. False, without touching the file system, when none matches.
  static bool SaveToFile(const std::string& file_name, const TBitmapSurface& bitmap,
                         const TBitmapCodecSaveParams* save_params = nullptr);
  // Like SaveToFile; `extension` may be given with or without its dot (".png" or "png").
  static bool SaveToStream(runtime::TStream& stream, const TBitmapSurface& bitmap,
                           const std::string& extension,
                           const TBitmapCodecSaveParams* save_params = nullptr);

  // The LAST entry whose extension equals `extension`; null when none.
  static const TBitmapCodecClassDescriptor* FindBitmapCodecDescriptor(const std::string& extension);
  // The entries in registration order (empty before the first registration).
  static std::vector<TBitmapCodecClassDescriptor> Descriptors();

 private:
  static std::unique_ptr<std::vector<TBitmapCodecClassDescriptor>>& List();
};

}  // namespace imaging
