#include "imaging/codecs/linux/bitmap_codec_gif.h"

#include <gif_lib.h>

#include <array>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "imaging/codecs/linux/codec_library.h"
#include "imaging/codecs/linux/pixel_conversion.h"

namespace imaging {

namespace {

// giflib, loaded by the first GIF load or save.
struct TGifLibrary {
  TCodecLibrary library{"GIF", CAMSNAP_LIBGIF_FILE};
  decltype(&::GifQuantizeBuffer) GifQuantizeBuffer =
      library.Function<decltype(&::GifQuantizeBuffer)>("GifQuantizeBuffer");
  decltype(&::DGifCloseFile) DGifCloseFile =
      library.Function<decltype(&::DGifCloseFile)>("DGifCloseFile");
  decltype(&::DGifGetRecordType) DGifGetRecordType =
      library.Function<decltype(&::DGifGetRecordType)>("DGifGetRecordType");
  decltype(&::DGifGetImageDesc) DGifGetImageDesc =
      library.Function<decltype(&::DGifGetImageDesc)>("DGifGetImageDesc");
  decltype(&::DGifGetExtensionNext) DGifGetExtensionNext =
      library.Function<decltype(&::DGifGetExtensionNext)>("DGifGetExtensionNext");
  decltype(&::DGifGetExtension) DGifGetExtension =
      library.Function<decltype(&::DGifGetExtension)>("DGifGetExtension");
  decltype(&::DGifExtensionToGCB) DGifExtensionToGCB =
      library.Function<decltype(&::DGifExtensionToGCB)>("DGifExtensionToGCB");
  decltype(&::DGifOpen) DGifOpen = library.Function<decltype(&::DGifOpen)>("DGifOpen");
  decltype(&::EGifOpen) EGifOpen = library.Function<decltype(&::EGifOpen)>("EGifOpen");
  decltype(&::GifMakeMapObject) GifMakeMapObject =
      library.Function<decltype(&::GifMakeMapObject)>("GifMakeMapObject");
  decltype(&::EGifSetGifVersion) EGifSetGifVersion =
      library.Function<decltype(&::EGifSetGifVersion)>("EGifSetGifVersion");
  decltype(&::EGifGCBToExtension) EGifGCBToExtension =
      library.Function<decltype(&::EGifGCBToExtension)>("EGifGCBToExtension");
  decltype(&::EGifPutScreenDesc) EGifPutScreenDesc =
      library.Function<decltype(&::EGifPutScreenDesc)>("EGifPutScreenDesc");
  decltype(&::EGifPutExtension) EGifPutExtension =
      library.Function<decltype(&::EGifPutExtension)>("EGifPutExtension");
  decltype(&::EGifPutImageDesc) EGifPutImageDesc =
      library.Function<decltype(&::EGifPutImageDesc)>("EGifPutImageDesc");
  decltype(&::EGifPutLine) EGifPutLine = library.Function<decltype(&::EGifPutLine)>("EGifPutLine");
  decltype(&::EGifCloseFile) EGifCloseFile =
      library.Function<decltype(&::EGifCloseFile)>("EGifCloseFile");
  decltype(&::GifFreeMapObject) GifFreeMapObject =
      library.Function<decltype(&::GifFreeMapObject)>("GifFreeMapObject");
  decltype(&::DGifGetLine) DGifGetLine = library.Function<decltype(&::DGifGetLine)>("DGifGetLine");
};

const TGifLibrary& Gif() {
  static const TGifLibrary library;
  return library;
}

int GifWrite(GifFileType* gif, const GifByteType* data, int length) {
  auto* stream = static_cast<runtime::TStream*>(gif->UserData);
  try {
    return stream->Write(data, length) == length ? length : 0;
  } catch (...) {
    return 0;
  }
}

int GifRead(GifFileType* gif, GifByteType* data, int length) {
  auto* stream = static_cast<runtime::TStream*>(gif->UserData);
  try {
    return static_cast<int>(stream->Read(data, length));
  } catch (...) {
    return 0;
  }
}

struct TQuantised {
  std::vector<GifColorType> palette;  // at most 256 entries
  std::vector<GifByteType> indices;   // one per pixel
  int transparent = -1;
};

TQuantised Quantise(const std::vector<uint8_t>& rgba, int32_t width, int32_t height) {
  const int64_t pixels = static_cast<int64_t>(width) * height;
  TQuantised result;
  result.indices.resize(static_cast<size_t>(pixels));
  bool any_transparent = false;
  for (int64_t i = 0; i < pixels; ++i)
    any_transparent |= rgba[i * 4 + 3] < 128;
  const size_t limit = any_transparent ? 255 : 256;

  // Exact palette when the picture has few enough colours.
  std::unordered_map<uint32_t, int> exact;
  bool fits = true;
  for (int64_t i = 0; i < pixels && fits; ++i) {
    const uint8_t* p = &rgba[i * 4];
    if (p[3] < 128)
      continue;
    const uint32_t key = (p[0] << 16) | (p[1] << 8) | p[2];
    if (exact.find(key) == exact.end()) {
      if (exact.size() == limit) {
        fits = false;
        break;
      }
      const int index = static_cast<int>(exact.size());
      exact.emplace(key, index);
      result.palette.push_back({p[0], p[1], p[2]});
    }
  }
  if (!fits) {
    // Too many colours: giflib's median-cut quantiser picks the palette for this picture.
    std::vector<GifByteType> planes(static_cast<size_t>(pixels) * 3);
    GifByteType* red = planes.data();
    GifByteType* green = red + pixels;
    GifByteType* blue = green + pixels;
    for (int64_t i = 0; i < pixels; ++i) {
      red[i] = rgba[static_cast<size_t>(i) * 4];
      green[i] = rgba[static_cast<size_t>(i) * 4 + 1];
      blue[i] = rgba[static_cast<size_t>(i) * 4 + 2];
    }
    int size = static_cast<int>(limit);
    std::vector<GifColorType> map(256);
    if (Gif().GifQuantizeBuffer(static_cast<unsigned>(width), static_cast<unsigned>(height), &size,
                                red, green, blue, result.indices.data(), map.data()) != GIF_OK) {
      return {};
    }
    result.palette.assign(map.begin(), map.begin() + size);
  }
  if (any_transparent) {
    result.transparent = static_cast<int>(result.palette.size());
    result.palette.push_back({0, 0, 0});
  }
  for (int64_t i = 0; i < pixels; ++i) {
    const uint8_t* p = &rgba[static_cast<size_t>(i) * 4];
    if (p[3] < 128)
      result.indices[static_cast<size_t>(i)] = static_cast<GifByteType>(result.transparent);
    else if (fits)
      result.indices[static_cast<size_t>(i)] =
          static_cast<GifByteType>(exact[(p[0] << 16) | (p[1] << 8) | p[2]]);
  }
  return result;
}

// Owns a decoder.
struct TGifReader {
  GifFileType* gif = nullptr;
  ~TGifReader() {
    int error = 0;
    if (gif != nullptr)
      Gif().DGifCloseFile(gif, &error);
  }
};

// Reads the records up to frame 0's image descriptor (gif->Image afterwards), taking the
// transparent colour of a graphic control block met on the way. False when the file ends, is
// damaged or has no frame. Later frames are never read.
bool ReadToFirstFrame(GifFileType* gif, int& transparent) {
  transparent = NO_TRANSPARENT_COLOR;
  for (;;) {
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    if (Gif().DGifGetRecordType(gif, &type) != GIF_OK)
      return false;
    if (type == IMAGE_DESC_RECORD_TYPE)
      return Gif().DGifGetImageDesc(gif) == GIF_OK;
    if (type != EXTENSION_RECORD_TYPE)
      return false;  // the trailer, or a record that cannot be
    int code = 0;
    GifByteType* block = nullptr;
    if (Gif().DGifGetExtension(gif, &code, &block) != GIF_OK)
      return false;
    if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr && block[0] >= 4) {
      GraphicsControlBlock control{};
      if (Gif().DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK)
        transparent = control.TransparentColor;
    }
    while (block != nullptr) {
      if (Gif().DGifGetExtensionNext(gif, &block) != GIF_OK)
        return false;
    }
  }
}

}  // namespace

namespace {

bool IsValid(runtime::TStream& stream) {
  return StreamStartsWith(stream, "GIF87a", 6) || StreamStartsWith(stream, "GIF89a", 6);
}

TImageSizeF GetImageSize(const std::string& file_name) {
  try {
    runtime::TFileStream stream(file_name, runtime::TFileMode::OpenRead);
    int error = 0;
    TGifReader reader;
    reader.gif = Gif().DGifOpen(&stream, GifRead, &error);
    int transparent = NO_TRANSPARENT_COLOR;
    if (reader.gif == nullptr || !ReadToFirstFrame(reader.gif, transparent))
      return {};
    return {static_cast<float>(reader.gif->Image.Width),
            static_cast<float>(reader.gif->Image.Height)};
  } catch (const runtime::EStreamError&) {
    return {};
  }
}

bool Encode(runtime::TStream& stream, const TBitmapSurface& bitmap,
            const TBitmapCodecSaveParams* /*save_params*/) {
  const int32_t width = bitmap.Width();
  const int32_t height = bitmap.Height();
  if (width > 65535 || height > 65535)
    return false;  // the format's 16-bit sizes
  const int64_t pixels = static_cast<int64_t>(width) * height;
  std::vector<uint8_t> rgba(static_cast<size_t>(pixels) * 4);
  for (int32_t y = 0; y < height; ++y) {
    PremultipliedBgraToRgba(bitmap.GetScanline(y), &rgba[static_cast<size_t>(y) * width * 4],
                            width);
  }
  TQuantised quantised = Quantise(rgba, width, height);
  if (quantised.palette.empty())
    return false;
  int bits = 1;
  while ((1 << bits) < static_cast<int>(quantised.palette.size()))
    ++bits;
  quantised.palette.resize(static_cast<size_t>(1) << bits, GifColorType{0, 0, 0});

  int error = 0;
  GifFileType* gif = Gif().EGifOpen(&stream, GifWrite, &error);
  if (gif == nullptr)
    return false;
  ColorMapObject* map =
      Gif().GifMakeMapObject(static_cast<int>(quantised.palette.size()), quantised.palette.data());
  bool ok = map != nullptr;
  if (ok && quantised.transparent >= 0) {
    Gif().EGifSetGifVersion(gif, true);
    GraphicsControlBlock control{};
    control.DisposalMode = DISPOSAL_UNSPECIFIED;
    control.TransparentColor = quantised.transparent;
    GifByteType extension[4];
    Gif().EGifGCBToExtension(&control, extension);
    ok = Gif().EGifPutScreenDesc(gif, width, height, bits, 0, map) == GIF_OK &&
         Gif().EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, extension) == GIF_OK;
  } else if (ok) {
    ok = Gif().EGifPutScreenDesc(gif, width, height, bits, 0, map) == GIF_OK;
  }
  ok = ok && Gif().EGifPutImageDesc(gif, 0, 0, width, height, false, nullptr) == GIF_OK;
  for (int32_t y = 0; ok && y < height; ++y) {
    ok =
        Gif().EGifPutLine(gif, &quantised.indices[static_cast<size_t>(y) * width], width) == GIF_OK;
  }
  // Closing writes the trailer; a failure there is a failed save too.
  ok = Gif().EGifCloseFile(gif, &error) == GIF_OK && ok;
  if (map != nullptr)
    Gif().GifFreeMapObject(map);
  return ok;
}

bool Decode(runtime::TStream& stream, TBitmapSurface& bitmap) {
  if (!IsValid(stream))
    return false;
  int error = 0;
  TGifReader reader;
  reader.gif = Gif().DGifOpen(&stream, GifRead, &error);
  if (reader.gif == nullptr)
    return false;
  GifFileType* gif = reader.gif;
  int transparent = NO_TRANSPARENT_COLOR;
  if (!ReadToFirstFrame(gif, transparent))
    return false;
  const GifImageDesc& desc = gif->Image;
  const int32_t width = desc.Width;
  const int32_t height = desc.Height;
  if (width <= 0 || height <= 0)
    return false;
  CheckLoadPixels(width, height);
  const ColorMapObject* map = desc.ColorMap != nullptr ? desc.ColorMap : gif->SColorMap;
  if (map == nullptr)
    return false;
  // The lines in the order they arrive (an interlaced frame sends every eighth row first, ...),
  // as palette indexes; memory grows with them.
  std::vector<GifPixelType> lines;
  for (int32_t y = 0; y < height; ++y) {
    lines.resize(static_cast<size_t>(y + 1) * static_cast<size_t>(width));
    if (Gif().DGifGetLine(gif, lines.data() + static_cast<size_t>(y) * width, width) != GIF_OK)
      return false;
  }
  // Row of each line: in order, or the four passes of interlacing.
  std::vector<int32_t> row_of(static_cast<size_t>(height));
  if (desc.Interlace) {
    size_t line = 0;
    constexpr int32_t kStart[4] = {0, 4, 2, 1};
    constexpr int32_t kStep[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass) {
      for (int32_t y = kStart[pass]; y < height; y += kStep[pass])
        row_of[line++] = y;
    }
  } else {
    for (int32_t y = 0; y < height; ++y)
      row_of[static_cast<size_t>(y)] = y;
  }
  // The frame itself, as the imaging component on Windows gives frame 0: its own rectangle,
  // not the logical screen (whose size a file may claim without data behind it).
  bitmap.SetSize(width, height, TPixelFormat::BGRA);  // zero: transparent
  for (int32_t line = 0; line < height; ++line) {
    uint8_t* out = bitmap.GetScanline(row_of[static_cast<size_t>(line)]);
    const GifPixelType* in = lines.data() + static_cast<size_t>(line) * width;
    for (int32_t x = 0; x < width; ++x, out += 4) {
      const int index = in[x];
      if (index == transparent || index >= map->ColorCount)
        continue;
      const GifColorType& colour = map->Colors[index];
      out[0] = colour.Blue;
      out[1] = colour.Green;
      out[2] = colour.Red;
      out[3] = 255;
    }
  }
  return true;
}

}  // namespace

const TStreamCodecFormat kGifCodecFormat{"TBitmapCodecGIF", &GetImageSize, &IsValid, &Encode,
                                         &Decode};

}  // namespace imaging
