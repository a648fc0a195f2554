#pragma once

#include <wincodec.h>
#include <windows.h>
#include <wrl/client.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "imaging/bitmap/bitmap_surface.h"
#include "imaging/codecs/bitmap_codec.h"
#include "runtime/stream.h"

namespace imaging {

// Makes the process's imaging factory object; the system's maker calls CoCreateInstance. Tests
// install another through TCustomBitmapCodecWIC::SetImagingFactoryCreator.
using TImagingFactoryCreator = std::function<HRESULT(IUnknown** factory)>;

// Base of the codecs that encode and decode through the Windows Imaging Component. Holds the
// process's one imaging factory, made on first use and kept until ReleaseImagingFactory (called
// when the codecs are unregistered at shutdown, while COM is still initialised).
// The factory is made and used on the thread that saves and loads (the main thread, where COM
// is initialised); a mutex guards the stored factory and the creator, so a release from another
// thread is still orderly.
class TCustomBitmapCodecWIC : public TCustomBitmapCodec {
 public:
  // The stored factory, made on first use through the creator (asking for IUnknown, then for
  // IWICImagingFactory). Raises ECannotCreateWICImagingFactory "Cannot create WIC Imaging
  // Factory object for 'TCustomBitmapCodecWIC'." when that fails or yields nothing.
  static Microsoft::WRL::ComPtr<IWICImagingFactory> GetImagingFactory();
  // Releases the stored factory (if any); the next use makes a new one.
  static void ReleaseImagingFactory();
  // True while a factory is stored.
  static bool HasImagingFactory();

  // Installs `creator` (empty: the system's maker again) and returns the previous one. The
  // stored factory is kept; release it first to have the new creator asked.
  static TImagingFactoryCreator SetImagingFactoryCreator(TImagingFactoryCreator creator);
  // The system's maker: CoCreateInstance(CLSID_WICImagingFactory, in-process or local server).
  static HRESULT CreateSystemImagingFactory(IUnknown** factory);
};

// The codec registered for every picture extension on Windows. Saving picks the container by
// extension (PNG for any extension not listed, so ".ico" gives PNG data) and hands over the
// surface as 32-bit premultiplied BGRA, converting it when the encoder settles on another
// format. Any failure of the encoding calls makes the save report false.
class TBitmapCodecWIC final : public TCustomBitmapCodecWIC {
 public:
  static std::string_view StaticClassName() { return "TBitmapCodecWIC"; }
  // Width and height of frame 0; (0, 0) when the file cannot be opened or decoded.
  static TImageSizeF GetImageSize(const std::string& file_name);
  // Whether the bytes from the stream's position on start with the signature of one of the
  // imaging component's decoders; reads at most 256 bytes and leaves the position as it was.
  static bool IsValid(runtime::TStream& stream);

  // The container written for `extension` (a dot and letters, ASCII case ignored).
  static GUID ContainerFormatForExtension(std::string_view extension);

  bool LoadFromFile(const std::string& file_name, TBitmapSurface& bitmap,
                    int32_t max_size_limit) override;
  bool LoadThumbnailFromFile(const std::string& file_name, float fit_width, float fit_height,
                             bool use_embedded, TBitmapSurface& bitmap) override;
  // Decodes the bytes from the stream's position to its end.
  bool LoadFromStream(runtime::TStream& stream, TBitmapSurface& bitmap,
                      int32_t max_size_limit) override;
  // Encodes into a temporary file beside `file_name` that replaces the file only when the
  // encoding succeeded (runtime/safe_file_save.h); the extension is lower-cased first.
  bool SaveToFile(const std::string& file_name, const TBitmapSurface& bitmap,
                  const TBitmapCodecSaveParams* save_params) override;
  bool SaveToStream(runtime::TStream& stream, const TBitmapSurface& bitmap,
                    const std::string& extension,
                    const TBitmapCodecSaveParams* save_params) override;
};

}  // namespace imaging
