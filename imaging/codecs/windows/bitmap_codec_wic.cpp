#include "imaging/codecs/windows/bitmap_codec_wic.h"

#include <oleauto.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <unordered_set>
#include <utility>
#include <vector>

#include "imaging/bitmap/premultiply.h"
#include "imaging/codecs/bgr_conversion.h"
#include "imaging/codecs/windows/stream_adapter.h"
#include "imaging/imaging_errors.h"
#include "runtime/file_name.h"
#include "runtime/safe_file_save.h"
#include "runtime/text.h"

namespace imaging {

using Microsoft::WRL::ComPtr;

namespace {

// The stored factory and its creator. Deliberately never destroyed: the factory must be released
// while COM is still initialised, which only ReleaseImagingFactory can guarantee, so no static
// destructor runs at an unknown moment after CoUninitialize.
struct TFactoryState {
  std::mutex lock;
  IWICImagingFactory* factory = nullptr;  // one reference, guarded by `lock`
  TImagingFactoryCreator creator;         // empty: the system's maker; guarded by `lock`
};

TFactoryState& FactoryState() {
  static TFactoryState* state = new TFactoryState;
  return *state;
}

// The largest byte count a single WIC buffer call takes.
constexpr int64_t kMaxBufferBytes = std::numeric_limits<UINT>::max();

bool IsIndexedFormat(const WICPixelFormatGUID& format) {
  return IsEqualGUID(format, GUID_WICPixelFormat1bppIndexed) ||
         IsEqualGUID(format, GUID_WICPixelFormat2bppIndexed) ||
         IsEqualGUID(format, GUID_WICPixelFormat4bppIndexed) ||
         IsEqualGUID(format, GUID_WICPixelFormat8bppIndexed);
}

UINT IndexedFormatColours(const WICPixelFormatGUID& format) {
  if (IsEqualGUID(format, GUID_WICPixelFormat1bppIndexed))
    return 2;
  if (IsEqualGUID(format, GUID_WICPixelFormat2bppIndexed))
    return 4;
  if (IsEqualGUID(format, GUID_WICPixelFormat4bppIndexed))
    return 16;
  return 256;
}

// A premultiplied BGRA pixel as the straight 0xAARRGGBB colour a palette holds.
WICColor StraightColour(const uint8_t* pixel) {
  const uint32_t alpha = pixel[3];
  auto channel = [alpha](uint32_t value) -> uint32_t { return UnpremultiplyChannel(value, alpha); };
  return (alpha << 24) | (channel(pixel[2]) << 16) | (channel(pixel[1]) << 8) | channel(pixel[0]);
}

// A palette for an indexed target: the picture's own colours when they are few enough (so a
// picture of few colours survives exactly), otherwise the imaging component's own choice.
ComPtr<IWICPalette> MakePalette(IWICImagingFactory& factory, IWICBitmap& source,
                                const TBitmapSurface& surface, UINT max_colours) {
  ComPtr<IWICPalette> palette;
  if (FAILED(factory.CreatePalette(&palette)))
    return nullptr;
  std::vector<WICColor> colours;
  std::unordered_set<WICColor> seen;
  bool few = true;
  for (int32_t y = 0; y < surface.Height() && few; ++y) {
    const uint8_t* row = surface.Bits() + static_cast<int64_t>(y) * surface.Pitch();
    for (int32_t x = 0; x < surface.Width(); ++x) {
      const WICColor colour = StraightColour(row + x * 4);
      if (seen.insert(colour).second) {
        if (colours.size() == max_colours) {
          few = false;
          break;
        }
        colours.push_back(colour);
      }
    }
  }
  const HRESULT hr =
      few && !colours.empty()
          ? palette->InitializeCustom(colours.data(), static_cast<UINT>(colours.size()))
          : palette->InitializeFromBitmap(&source, max_colours, FALSE);
  return SUCCEEDED(hr) ? palette : nullptr;
}

// Converts `source` (scaled to `width` x `height` when that differs from its size) to 32-bit
// premultiplied BGRA and copies it into `bitmap`, which is changed only on success.
bool CopyToSurface(IWICImagingFactory& factory, IWICBitmapSource* source, UINT width, UINT height,
                   TBitmapSurface& bitmap) {
  UINT source_width = 0;
  UINT source_height = 0;
  if (source == nullptr || FAILED(source->GetSize(&source_width, &source_height)))
    return false;
  if (width == 0 || height == 0 || source_width == 0 || source_height == 0)
    return false;
  if (width > static_cast<UINT>(std::numeric_limits<int32_t>::max() / 4) ||
      height > static_cast<UINT>(std::numeric_limits<int32_t>::max())) {
    return false;
  }
  const int64_t pitch = static_cast<int64_t>(width) * 4;
  if (pitch * height > kMaxBufferBytes)
    return false;

  // Converted first, then scaled: interpolating premultiplied pixels keeps colours of
  // transparent neighbours out, and the scaler need not know the file's own format.
  ComPtr<IWICFormatConverter> converter;
  if (FAILED(factory.CreateFormatConverter(&converter)) ||
      FAILED(converter->Initialize(source, GUID_WICPixelFormat32bppPBGRA, WICBitmapDitherTypeNone,
                                   nullptr, 0.0, WICBitmapPaletteTypeCustom))) {
    return false;
  }
  ComPtr<IWICBitmapSource> output = converter;
  if (width != source_width || height != source_height) {
    ComPtr<IWICBitmapScaler> scaler;
    if (FAILED(factory.CreateBitmapScaler(&scaler)) ||
        FAILED(
            scaler->Initialize(converter.Get(), width, height, WICBitmapInterpolationModeLinear))) {
      return false;
    }
    output = scaler;
  }
  TBitmapSurface decoded;
  decoded.SetSize(static_cast<int32_t>(width), static_cast<int32_t>(height), TPixelFormat::BGRA);
  if (FAILED(output->CopyPixels(nullptr, static_cast<UINT>(decoded.Pitch()),
                                static_cast<UINT>(decoded.BlockSize()), decoded.Bits()))) {
    return false;
  }
  bitmap.MoveFrom(decoded);
  return true;
}

// Hands the surface to a frame that settled on 24-bit BGR: converts a strip of rows at a time
// into a small buffer that stays in the cache and appends it with WritePixels, instead of
// having a converter read the pixels through a second full-size copy of the picture.
bool WriteBgrStrips(IWICBitmapFrameEncode& frame, const TBitmapSurface& surface) {
  const UINT width = static_cast<UINT>(surface.Width());
  const UINT height = static_cast<UINT>(surface.Height());
  const UINT stride = (width * 3 + 3) & ~3u;
  constexpr UINT kStripBytes = 256 * 1024;
  const UINT rows_per_strip = std::clamp<UINT>(kStripBytes / stride, 1, height);
  std::vector<uint8_t> strip(static_cast<size_t>(stride) * rows_per_strip);
  for (UINT y = 0; y < height;) {
    const UINT rows = std::min(rows_per_strip, height - y);
    for (UINT r = 0; r < rows; ++r) {
      PremultipliedBgraToBgr(surface.Bits() + static_cast<int64_t>(y + r) * surface.Pitch(),
                             strip.data() + static_cast<size_t>(r) * stride,
                             static_cast<int32_t>(width));
    }
    if (FAILED(frame.WritePixels(rows, stride, stride * rows, strip.data())))
      return false;
    y += rows;
  }
  return true;
}

// Frame 0 of the picture in `stream` (read from its start), or null.
ComPtr<IWICBitmapFrameDecode> DecodeFirstFrame(IWICImagingFactory& factory, IStream* stream) {
  ComPtr<IWICBitmapDecoder> decoder;
  if (FAILED(factory.CreateDecoderFromStream(stream, nullptr, WICDecodeMetadataCacheOnDemand,
                                             &decoder))) {
    return nullptr;
  }
  ComPtr<IWICBitmapFrameDecode> frame;
  if (FAILED(decoder->GetFrame(0, &frame)))
    return nullptr;
  return frame;
}

// The size of a frame fitted into `fit_width` x `fit_height`, aspect kept, at least 1 x 1.
void FitSize(UINT width, UINT height, double fit_width, double fit_height, UINT& out_width,
             UINT& out_height) {
  const double scale = std::min(fit_width / width, fit_height / height);
  out_width = static_cast<UINT>(std::max(1.0, std::round(width * scale)));
  out_height = static_cast<UINT>(std::max(1.0, std::round(height * scale)));
}

// Frame 0 of `stream` decoded into `bitmap`, scaled down to fit a square of `max_size_limit`
// when it is larger (0: no limit).
bool DecodeStream(IStream* stream, TBitmapSurface& bitmap, int32_t max_size_limit) {
  const ComPtr<IWICImagingFactory> factory = TCustomBitmapCodecWIC::GetImagingFactory();
  const ComPtr<IWICBitmapFrameDecode> frame = DecodeFirstFrame(*factory.Get(), stream);
  UINT width = 0;
  UINT height = 0;
  if (frame == nullptr || FAILED(frame->GetSize(&width, &height)))
    return false;
  CheckLoadPixels(width, height);  // before the decoder allocates anything for the picture
  UINT target_width = width;
  UINT target_height = height;
  if (max_size_limit > 0 &&
      (width > static_cast<UINT>(max_size_limit) || height > static_cast<UINT>(max_size_limit))) {
    FitSize(width, height, max_size_limit, max_size_limit, target_width, target_height);
  }
  return CopyToSurface(*factory.Get(), frame.Get(), target_width, target_height, bitmap);
}

// One signature of an installed decoder: the bytes at `position` under `mask` equal `pattern`.
struct TSignature {
  uint64_t position = 0;
  std::vector<uint8_t> pattern;
  std::vector<uint8_t> mask;
};

// The most bytes from a picture's start that IsValid reads; a signature beyond them is ignored.
constexpr uint64_t kMaxSignatureBytes = 256;

// The signatures of every decoder the imaging component has, asked once per process (they are
// the registered components' own, fixed while the process runs); guarded by the mutex.
std::vector<TSignature> DecoderSignatures(IWICImagingFactory& factory) {
  static std::mutex lock;
  static std::vector<TSignature>* signatures = nullptr;  // never destroyed, as FactoryState
  std::lock_guard<std::mutex> guard(lock);
  if (signatures != nullptr)
    return *signatures;
  auto found = std::make_unique<std::vector<TSignature>>();
  ComPtr<IEnumUnknown> components;
  if (FAILED(factory.CreateComponentEnumerator(WICDecoder, WICComponentEnumerateDefault,
                                               &components)) ||
      components == nullptr) {
    return {};  // not kept: asked again next time
  }
  ComPtr<IUnknown> component;
  ULONG fetched = 0;
  while (components->Next(1, component.ReleaseAndGetAddressOf(), &fetched) == S_OK) {
    ComPtr<IWICBitmapDecoderInfo> info;
    UINT count = 0;
    UINT bytes = 0;
    if (FAILED(component.As(&info)) || FAILED(info->GetPatterns(0, nullptr, &count, &bytes)) ||
        count == 0) {
      continue;
    }
    std::vector<uint8_t> storage(bytes);
    auto* patterns = reinterpret_cast<WICBitmapPattern*>(storage.data());
    if (FAILED(info->GetPatterns(bytes, patterns, &count, &bytes)))
      continue;
    for (UINT i = 0; i < count; ++i) {
      const WICBitmapPattern& p = patterns[i];
      if (p.EndOfStream || p.Length == 0 || p.Position.QuadPart + p.Length > kMaxSignatureBytes)
        continue;
      found->push_back({p.Position.QuadPart, std::vector<uint8_t>(p.Pattern, p.Pattern + p.Length),
                        std::vector<uint8_t>(p.Mask, p.Mask + p.Length)});
    }
  }
  signatures = found.release();
  return *signatures;
}

// Whether `stream` (from its start) is an uncompressed BMP whose rows would need more bytes
// than the stream holds after its data offset. The decoder allocates the whole picture from the
// header before it reads a pixel, so such a header is refused first. The position is kept.
bool BmpClaimsMoreThanItHolds(runtime::TStream& stream) {
  uint8_t header[34] = {};
  const int64_t position = stream.Position();
  int64_t got = 0;
  try {
    got = stream.Read(header, sizeof header);
  } catch (const runtime::EStreamError&) {
    got = 0;
  }
  stream.SetPosition(position);
  if (got != static_cast<int64_t>(sizeof header) || header[0] != 'B' || header[1] != 'M')
    return false;
  auto get32 = [&](int at) {
    return static_cast<uint32_t>(header[at]) | (static_cast<uint32_t>(header[at + 1]) << 8) |
           (static_cast<uint32_t>(header[at + 2]) << 16) |
           (static_cast<uint32_t>(header[at + 3]) << 24);
  };
  auto get16 = [&](int at) { return static_cast<uint32_t>(header[at] | (header[at + 1] << 8)); };
  const uint32_t data_offset = get32(10);
  const uint32_t header_size = get32(14);
  int64_t width = 0;
  int64_t height = 0;
  uint32_t bits = 0;
  uint32_t compression = 0;
  if (header_size == 12) {
    width = get16(18);
    height = get16(20);
    bits = get16(24);
  } else if (header_size >= 40) {
    width = static_cast<int32_t>(get32(18));
    height = static_cast<int32_t>(get32(22));
    bits = get16(28);
    compression = get32(30);
  } else {
    return false;
  }
  if (compression != 0 && compression != 3 && compression != 6)
    return false;  // compressed: the data may rightly be far smaller than the picture
  height = height < 0 ? -height : height;
  const int64_t row_bytes = ((std::max<int64_t>(width, 0) * bits + 31) / 32) * 4;
  return row_bytes * height > stream.Size() - position - int64_t{data_offset};
}

// The file opened for reading; null when it cannot be opened (missing, no access, ...).
std::unique_ptr<runtime::TFileStream> OpenForReading(const std::string& file_name) {
  try {
    return std::make_unique<runtime::TFileStream>(file_name, runtime::TFileMode::OpenRead);
  } catch (const runtime::EStreamError&) {
    return nullptr;
  }
}

// The bytes from `stream`'s position to its end, in memory (decoders seek from the start).
std::unique_ptr<runtime::TMemoryStream> CopyRest(runtime::TStream& stream) {
  auto memory = std::make_unique<runtime::TMemoryStream>();
  const int64_t position = stream.Position();
  const int64_t size = stream.Size();
  if (position >= 0 && size > position)
    memory->CopyFrom(stream, size - position);
  memory->SetPosition(0);
  return memory;
}

}  // namespace

ComPtr<IWICImagingFactory> TCustomBitmapCodecWIC::GetImagingFactory() {
  TFactoryState& state = FactoryState();
  std::lock_guard<std::mutex> guard(state.lock);
  if (state.factory == nullptr) {
    ComPtr<IUnknown> unknown;
    const HRESULT hr = state.creator ? state.creator(unknown.GetAddressOf())
                                     : CreateSystemImagingFactory(unknown.GetAddressOf());
    ComPtr<IWICImagingFactory> factory;
    if (FAILED(hr) || unknown == nullptr || FAILED(unknown.As(&factory)) || factory == nullptr) {
      throw ECannotCreateWICImagingFactory(
          runtime::Format(kSCannotCreateWICImagingFactory, "TCustomBitmapCodecWIC"));
    }
    state.factory = factory.Detach();
  }
  return ComPtr<IWICImagingFactory>(state.factory);
}

void TCustomBitmapCodecWIC::ReleaseImagingFactory() {
  TFactoryState& state = FactoryState();
  IWICImagingFactory* factory = nullptr;
  {
    std::lock_guard<std::mutex> guard(state.lock);
    std::swap(factory, state.factory);
  }
  if (factory != nullptr)
    factory->Release();
}

bool TCustomBitmapCodecWIC::HasImagingFactory() {
  TFactoryState& state = FactoryState();
  std::lock_guard<std::mutex> guard(state.lock);
  return state.factory != nullptr;
}

TImagingFactoryCreator TCustomBitmapCodecWIC::SetImagingFactoryCreator(
    TImagingFactoryCreator creator) {
  TFactoryState& state = FactoryState();
  std::lock_guard<std::mutex> guard(state.lock);
  std::swap(creator, state.creator);
  return creator;
}

HRESULT TCustomBitmapCodecWIC::CreateSystemImagingFactory(IUnknown** factory) {
  return CoCreateInstance(CLSID_WICImagingFactory, nullptr,
                          CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, IID_IUnknown,
                          reinterpret_cast<void**>(factory));
}

GUID TBitmapCodecWIC::ContainerFormatForExtension(std::string_view extension) {
  struct TEntry {
    std::string_view extension;
    const GUID& container;
  };
  static const TEntry kContainers[] = {
      {".jpeg", GUID_ContainerFormatJpeg}, {".jpg", GUID_ContainerFormatJpeg},
      {".png", GUID_ContainerFormatPng},   {".bmp", GUID_ContainerFormatBmp},
      {".tif", GUID_ContainerFormatTiff},  {".tiff", GUID_ContainerFormatTiff},
      {".gif", GUID_ContainerFormatGif},   {".wmp", GUID_ContainerFormatWmp},
  };
  GUID container = GUID_ContainerFormatPng;
  for (const TEntry& entry : kContainers) {
    if (runtime::SameTextAscii(extension, entry.extension))
      container = entry.container;
  }
  return container;
}

TImageSizeF TBitmapCodecWIC::GetImageSize(const std::string& file_name) {
  std::unique_ptr<runtime::TFileStream> file = OpenForReading(file_name);
  if (file == nullptr)
    return {};
  const ComPtr<IWICImagingFactory> factory = GetImagingFactory();
  const ComPtr<IStream> adapter = TStreamAdapter::Create(*file);
  const ComPtr<IWICBitmapFrameDecode> frame = DecodeFirstFrame(*factory.Get(), adapter.Get());
  UINT width = 0;
  UINT height = 0;
  if (frame == nullptr || FAILED(frame->GetSize(&width, &height)))
    return {};
  return {static_cast<float>(width), static_cast<float>(height)};
}

bool TBitmapCodecWIC::IsValid(runtime::TStream& stream) {
  // Only the first bytes, against the decoders' own signatures: the registry asks every entry
  // before it picks a codec, and a decoder would read far more (or the whole file) to say yes.
  const int64_t position = stream.Position();
  if (position < 0)
    return false;
  std::vector<uint8_t> head(kMaxSignatureBytes);
  int64_t got = 0;
  try {
    got = stream.Read(head.data(), static_cast<int64_t>(head.size()));
  } catch (const runtime::EStreamError&) {
    got = 0;
  }
  stream.SetPosition(position);
  const ComPtr<IWICImagingFactory> factory = GetImagingFactory();
  for (const TSignature& signature : DecoderSignatures(*factory.Get())) {
    if (signature.position + signature.pattern.size() > static_cast<uint64_t>(got))
      continue;
    bool matches = true;
    for (size_t i = 0; i < signature.pattern.size() && matches; ++i) {
      const uint8_t byte = head[signature.position + i];
      matches = (byte & signature.mask[i]) == (signature.pattern[i] & signature.mask[i]);
    }
    if (matches)
      return true;
  }
  return false;
}

bool TBitmapCodecWIC::LoadFromFile(const std::string& file_name, TBitmapSurface& bitmap,
                                   int32_t max_size_limit) {
  // A file that cannot be opened is a failed load, as on every target.
  std::unique_ptr<runtime::TFileStream> file = OpenForReading(file_name);
  if (file == nullptr || BmpClaimsMoreThanItHolds(*file))
    return false;
  const ComPtr<IStream> adapter = TStreamAdapter::Create(*file);
  return DecodeStream(adapter.Get(), bitmap, max_size_limit);
}

bool TBitmapCodecWIC::LoadFromStream(runtime::TStream& stream, TBitmapSurface& bitmap,
                                     int32_t max_size_limit) {
  const std::unique_ptr<runtime::TMemoryStream> memory = CopyRest(stream);
  if (BmpClaimsMoreThanItHolds(*memory))
    return false;
  const ComPtr<IStream> adapter = TStreamAdapter::Create(*memory);
  return DecodeStream(adapter.Get(), bitmap, max_size_limit);
}

bool TBitmapCodecWIC::LoadThumbnailFromFile(const std::string& file_name, float fit_width,
                                            float fit_height, bool use_embedded,
                                            TBitmapSurface& bitmap) {
  if (!(fit_width >= 1.0f) || !(fit_height >= 1.0f))
    return false;
  std::unique_ptr<runtime::TFileStream> file = OpenForReading(file_name);
  if (file == nullptr || BmpClaimsMoreThanItHolds(*file))
    return false;
  const ComPtr<IStream> adapter = TStreamAdapter::Create(*file);
  const ComPtr<IWICImagingFactory> factory = GetImagingFactory();
  const ComPtr<IWICBitmapFrameDecode> frame = DecodeFirstFrame(*factory.Get(), adapter.Get());
  if (frame == nullptr)
    return false;
  ComPtr<IWICBitmapSource> source = frame;
  if (use_embedded) {
    ComPtr<IWICBitmapSource> thumbnail;
    if (SUCCEEDED(frame->GetThumbnail(&thumbnail)) && thumbnail != nullptr)
      source = thumbnail;
  }
  UINT width = 0;
  UINT height = 0;
  if (FAILED(source->GetSize(&width, &height)) || width == 0 || height == 0)
    return false;
  CheckLoadPixels(width, height);
  UINT target_width = 0;
  UINT target_height = 0;
  FitSize(width, height, fit_width, fit_height, target_width, target_height);
  return CopyToSurface(*factory.Get(), source.Get(), target_width, target_height, bitmap);
}

bool TBitmapCodecWIC::SaveToFile(const std::string& file_name, const TBitmapSurface& bitmap,
                                 const TBitmapCodecSaveParams* save_params) {
  const std::string extension = runtime::AsciiLower(runtime::ExtractFileExt(file_name));
  return runtime::SaveFileAtomically(file_name, [&](runtime::TStream& stream) {
    return SaveToStream(stream, bitmap, extension, save_params);
  });
}

bool TBitmapCodecWIC::SaveToStream(runtime::TStream& stream, const TBitmapSurface& bitmap,
                                   const std::string& extension,
                                   const TBitmapCodecSaveParams* save_params) {
  // The pixels go to the encoder as 32-bit premultiplied BGRA rows, width x 4 bytes each.
  if (bitmap.BlockSize() > 0 && bitmap.PixelFormat() != TPixelFormat::BGRA)
    return false;
  if (bitmap.BlockSize() > kMaxBufferBytes)
    return false;
  const UINT width = static_cast<UINT>(bitmap.Width());
  const UINT height = static_cast<UINT>(bitmap.Height());
  const UINT pitch = static_cast<UINT>(bitmap.Pitch());
  const UINT block_size = static_cast<UINT>(bitmap.BlockSize());
  // WIC takes the buffer as writable although it only reads it.
  BYTE* const bits = const_cast<BYTE*>(bitmap.Bits());

  const GUID container = ContainerFormatForExtension(extension);
  const ComPtr<IWICImagingFactory> factory = GetImagingFactory();
  ComPtr<IWICBitmapEncoder> encoder;
  if (FAILED(factory->CreateEncoder(container, nullptr, &encoder)) || encoder == nullptr) {
    return false;
  }
  ComPtr<IWICStream> wic_stream;
  if (FAILED(factory->CreateStream(&wic_stream)))
    return false;
  const ComPtr<TStreamAdapter> adapter = TStreamAdapter::Create(stream);
  if (FAILED(wic_stream->InitializeFromIStream(adapter.Get())))
    return false;
  if (FAILED(encoder->Initialize(wic_stream.Get(), WICBitmapEncoderNoCache)))
    return false;

  ComPtr<IWICBitmapFrameEncode> frame;
  ComPtr<IPropertyBag2> options;
  if (FAILED(encoder->CreateNewFrame(&frame, &options)) || frame == nullptr)
    return false;
  if (save_params != nullptr && options != nullptr) {
    // Encoders without a quality setting do not know the option; that is not a failure.
    PROPBAG2 option = {};
    option.pstrName = const_cast<LPOLESTR>(L"ImageQuality");
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_R4;
    value.fltVal = std::clamp(static_cast<float>(save_params->Quality) / 100.0f, 0.0f, 1.0f);
    options->Write(1, &option, &value);
  }
  if (FAILED(frame->Initialize(options.Get())))
    return false;
  if (FAILED(frame->SetSize(width, height)))
    return false;
  WICPixelFormatGUID format = GUID_WICPixelFormat32bppPBGRA;
  if (FAILED(frame->SetPixelFormat(&format)))
    return false;

  if (IsEqualGUID(format, GUID_WICPixelFormat32bppPBGRA)) {
    if (FAILED(frame->WritePixels(height, pitch, block_size, bits)))
      return false;
  } else if (IsEqualGUID(format, GUID_WICPixelFormat24bppBGR) && width > 0 && height > 0) {
    // The format a BMP or JPEG encoder settles on: converted here, strip by strip.
    if (!WriteBgrStrips(*frame.Get(), bitmap))
      return false;
  } else {
    ComPtr<IWICBitmap> source;
    if (FAILED(factory->CreateBitmapFromMemory(width, height, GUID_WICPixelFormat32bppPBGRA, pitch,
                                               block_size, bits, &source))) {
      return false;
    }
    ComPtr<IWICPalette> palette;
    if (IsIndexedFormat(format)) {
      palette = MakePalette(*factory.Get(), *source.Get(), bitmap, IndexedFormatColours(format));
      if (palette == nullptr || FAILED(frame->SetPalette(palette.Get())))
        return false;
    }
    ComPtr<IWICFormatConverter> converter;
    if (FAILED(factory->CreateFormatConverter(&converter)))
      return false;
    if (FAILED(converter->Initialize(source.Get(), format, WICBitmapDitherTypeNone, palette.Get(),
                                     0.0, WICBitmapPaletteTypeCustom))) {
      return false;
    }
    if (FAILED(frame->WriteSource(converter.Get(), nullptr)))
      return false;
  }
  if (FAILED(frame->Commit()))
    return false;
  if (FAILED(encoder->Commit()))
    return false;
  // Some encoders do not pass a failed write of the stream on; the adapter saw it.
  return !adapter->WriteFailed();
}

}  // namespace imaging
