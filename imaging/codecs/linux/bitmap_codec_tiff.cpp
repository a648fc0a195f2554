#include "imaging/codecs/linux/bitmap_codec_tiff.h"

#include <tiffio.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "imaging/codecs/linux/codec_library.h"
#include "imaging/codecs/linux/pixel_conversion.h"
#include "imaging/codecs/surface_builder.h"

namespace imaging {

namespace {

constexpr uint8_t kLittleEndian[4] = {'I', 'I', 42, 0};
constexpr uint8_t kBigEndian[4] = {'M', 'M', 0, 42};
// The most libtiff may allocate at once while it reads a picture: a strip or tile buffer beyond
// it is refused, so a header that claims a huge strip over a few bytes costs nothing near the
// claim. Strips that decode to more than kMaxStripBytes are read a row at a time instead.
constexpr tmsize_t kMaxSingleAllocation = tmsize_t{32} << 20;
constexpr uint64_t kMaxStripBytes = uint64_t{1} << 20;

// libtiff reaches the stream through these client procedures; positions are relative to where
// the stream stood when the TIFF was opened. The stream's exceptions stop here.
struct TClient {
  runtime::TStream* stream;
  int64_t origin;
};

tmsize_t ClientRead(thandle_t handle, void* buffer, tmsize_t size) {
  auto* client = static_cast<TClient*>(handle);
  try {
    return static_cast<tmsize_t>(client->stream->Read(buffer, size));
  } catch (...) {
    return 0;
  }
}

tmsize_t ClientWrite(thandle_t handle, void* buffer, tmsize_t size) {
  auto* client = static_cast<TClient*>(handle);
  try {
    const int64_t written = client->stream->Write(buffer, size);
    return written == size ? size : -1;
  } catch (...) {
    return -1;
  }
}

toff_t ClientSeek(thandle_t handle, toff_t offset, int whence) {
  auto* client = static_cast<TClient*>(handle);
  try {
    int64_t at = -1;
    const auto signed_offset = static_cast<int64_t>(offset);
    if (whence == SEEK_SET) {
      at = client->stream->Seek(client->origin + signed_offset, runtime::TSeekOrigin::Beginning);
    } else if (whence == SEEK_CUR) {
      at = client->stream->Seek(signed_offset, runtime::TSeekOrigin::Current);
    } else {
      at = client->stream->Seek(signed_offset, runtime::TSeekOrigin::End);
    }
    return at < 0 ? static_cast<toff_t>(-1) : static_cast<toff_t>(at - client->origin);
  } catch (...) {
    return static_cast<toff_t>(-1);
  }
}

int ClientClose(thandle_t /*handle*/) {
  return 0;
}

toff_t ClientSize(thandle_t handle) {
  auto* client = static_cast<TClient*>(handle);
  try {
    return static_cast<toff_t>(client->stream->Size() - client->origin);
  } catch (...) {
    return 0;
  }
}

// A memory stream is handed to libtiff as mapped memory: its reader needs that for some
// layouts (uncompressed tiles) and skips a copy of every strip.
int ClientMap(thandle_t handle, void** base, toff_t* size) {
  auto* client = static_cast<TClient*>(handle);
  auto* memory = dynamic_cast<runtime::TMemoryStream*>(client->stream);
  if (memory == nullptr || client->origin < 0 || client->origin > memory->Size())
    return 0;
  *base = memory->Memory() + client->origin;
  *size = static_cast<toff_t>(memory->Size() - client->origin);
  return 1;
}
void ClientUnmap(thandle_t, void*, toff_t) {}

// libtiff, loaded by the first TIFF load or save. Its handlers would print errors and warnings
// to stderr; they are silenced once it is loaded (the codec reports by result).
struct TTiffLibrary {
  TTiffLibrary() {
    SetErrorHandler(nullptr);
    SetWarningHandler(nullptr);
  }

  TCodecLibrary library{"TIFF", CAMSNAP_LIBTIFF_FILE};
  decltype(&TIFFSetErrorHandler) SetErrorHandler =
      library.Function<decltype(&TIFFSetErrorHandler)>("TIFFSetErrorHandler");
  decltype(&TIFFSetWarningHandler) SetWarningHandler =
      library.Function<decltype(&TIFFSetWarningHandler)>("TIFFSetWarningHandler");
  decltype(&TIFFClientOpen) ClientOpen =
      library.Function<decltype(&TIFFClientOpen)>("TIFFClientOpen");
  decltype(&TIFFIsTiled) IsTiled = library.Function<decltype(&TIFFIsTiled)>("TIFFIsTiled");
  decltype(&TIFFScanlineSize64) ScanlineSize64 =
      library.Function<decltype(&TIFFScanlineSize64)>("TIFFScanlineSize64");
  decltype(&TIFFScanlineSize) ScanlineSize =
      library.Function<decltype(&TIFFScanlineSize)>("TIFFScanlineSize");
  decltype(&TIFFReadScanline) ReadScanline =
      library.Function<decltype(&TIFFReadScanline)>("TIFFReadScanline");
  decltype(&TIFFGetField) GetField = library.Function<decltype(&TIFFGetField)>("TIFFGetField");
  decltype(&TIFFGetFieldDefaulted) GetFieldDefaulted =
      library.Function<decltype(&TIFFGetFieldDefaulted)>("TIFFGetFieldDefaulted");
  decltype(&TIFFRGBAImageOK) RGBAImageOK =
      library.Function<decltype(&TIFFRGBAImageOK)>("TIFFRGBAImageOK");
  decltype(&TIFFRGBAImageBegin) RGBAImageBegin =
      library.Function<decltype(&TIFFRGBAImageBegin)>("TIFFRGBAImageBegin");
  decltype(&TIFFTileSize64) TileSize64 =
      library.Function<decltype(&TIFFTileSize64)>("TIFFTileSize64");
  decltype(&TIFFStripSize64) StripSize64 =
      library.Function<decltype(&TIFFStripSize64)>("TIFFStripSize64");
  decltype(&TIFFRGBAImageGet) RGBAImageGet =
      library.Function<decltype(&TIFFRGBAImageGet)>("TIFFRGBAImageGet");
  decltype(&TIFFRGBAImageEnd) RGBAImageEnd =
      library.Function<decltype(&TIFFRGBAImageEnd)>("TIFFRGBAImageEnd");
  decltype(&TIFFClose) Close = library.Function<decltype(&TIFFClose)>("TIFFClose");
  decltype(&TIFFSetField) SetField = library.Function<decltype(&TIFFSetField)>("TIFFSetField");
  decltype(&TIFFDefaultStripSize) DefaultStripSize =
      library.Function<decltype(&TIFFDefaultStripSize)>("TIFFDefaultStripSize");
  decltype(&TIFFWriteScanline) WriteScanline =
      library.Function<decltype(&TIFFWriteScanline)>("TIFFWriteScanline");
  decltype(&TIFFFlush) Flush = library.Function<decltype(&TIFFFlush)>("TIFFFlush");
#if defined(TIFFLIB_AT_LEAST) && TIFFLIB_AT_LEAST(4, 5, 0)
  decltype(&TIFFOpenOptionsAlloc) OpenOptionsAlloc =
      library.Function<decltype(&TIFFOpenOptionsAlloc)>("TIFFOpenOptionsAlloc");
  decltype(&TIFFOpenOptionsSetMaxSingleMemAlloc) OpenOptionsSetMaxSingleMemAlloc =
      library.Function<decltype(&TIFFOpenOptionsSetMaxSingleMemAlloc)>(
          "TIFFOpenOptionsSetMaxSingleMemAlloc");
  decltype(&TIFFClientOpenExt) ClientOpenExt =
      library.Function<decltype(&TIFFClientOpenExt)>("TIFFClientOpenExt");
  decltype(&TIFFOpenOptionsFree) OpenOptionsFree =
      library.Function<decltype(&TIFFOpenOptionsFree)>("TIFFOpenOptionsFree");
#endif
};

const TTiffLibrary& Tiff() {
  static const TTiffLibrary library;
  return library;
}

TIFF* OpenClient(const char* mode, TClient& client) {
  const TTiffLibrary& tiff_library = Tiff();
#if defined(TIFFLIB_AT_LEAST) && TIFFLIB_AT_LEAST(4, 5, 0)
  TIFFOpenOptions* options = tiff_library.OpenOptionsAlloc();
  if (options == nullptr)
    return nullptr;
  tiff_library.OpenOptionsSetMaxSingleMemAlloc(options, kMaxSingleAllocation);
  TIFF* tiff =
      tiff_library.ClientOpenExt("stream", mode, &client, ClientRead, ClientWrite, ClientSeek,
                                 ClientClose, ClientSize, ClientMap, ClientUnmap, options);
  tiff_library.OpenOptionsFree(options);
  return tiff;
#else
  // Older libraries have no such cap; DecodeBands checks every buffer it makes libtiff allocate.
  return tiff_library.ClientOpen("stream", mode, &client, ClientRead, ClientWrite, ClientSeek,
                                 ClientClose, ClientSize, ClientMap, ClientUnmap);
#endif
}

// Whether one strip of the picture decodes to more than kMaxStripBytes and can be read a row at
// a time: packed samples, strips rather than tiles, one row of the file per row of samples (no
// subsampled YCbCr) and an orientation that needs no turning within a row.
bool ReadsLargeStripsByRow(TIFF* tiff, const TIFFRGBAImage& image, uint32_t rows_per_strip) {
  if (Tiff().IsTiled(tiff) || image.isContig == 0 || image.put.contig == nullptr)
    return false;
  if (image.photometric == PHOTOMETRIC_YCBCR)
    return false;
  if (image.orientation != image.req_orientation)
    return false;
  return static_cast<uint64_t>(Tiff().ScanlineSize64(tiff)) * rows_per_strip > kMaxStripBytes;
}

// Reads every row of a striped picture with TIFFReadScanline, which decodes a strip as far as
// the row asked for, and converts it with libtiff's own conversion for the picture's layout.
// Memory is one row of samples and the rows of the surface decoded so far.
bool DecodeRows(TIFF* tiff, TIFFRGBAImage& image, TSurfaceBuilder& builder) {
  const tmsize_t scanline = Tiff().ScanlineSize(tiff);
  if (scanline <= 0)
    return false;
  std::vector<uint8_t> samples(static_cast<size_t>(scanline));
  for (uint32_t row = 0; row < image.height; ++row) {
    if (Tiff().ReadScanline(tiff, samples.data(), row, 0) != 1)
      return false;
    uint8_t* pixels = builder.Row(static_cast<int32_t>(row));
    if (pixels == nullptr)
      return false;
    image.put.contig(&image, reinterpret_cast<uint32_t*>(pixels), 0, 0, image.width, 1, 0, 0,
                     samples.data());
    for (uint32_t x = 0; x < image.width; ++x, pixels += 4)
      std::swap(pixels[0], pixels[2]);
  }
  return true;
}

// Reads the first directory's picture band by band (a band is a strip or a row of tiles) into
// a surface that grows with the bands decoded, so memory follows the data that is really there;
// the first band that fails to decode fails the load. libtiff hands each band over
// premultiplied, as R, G, B, A bytes; they become B, G, R, A in place.
bool DecodeBands(TIFF* tiff, TBitmapSurface& bitmap) {
  uint32_t width = 0;
  uint32_t height = 0;
  Tiff().GetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
  Tiff().GetField(tiff, TIFFTAG_IMAGELENGTH, &height);
  if (width == 0 || height == 0)
    return false;
  CheckLoadPixels(width, height);
  uint32_t band = 0;
  if (Tiff().IsTiled(tiff)) {
    Tiff().GetField(tiff, TIFFTAG_TILELENGTH, &band);
  } else {
    Tiff().GetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &band);
  }
  band = std::clamp<uint32_t>(band, 1, height);
  uint16_t orientation = ORIENTATION_TOPLEFT;
  Tiff().GetFieldDefaulted(tiff, TIFFTAG_ORIENTATION, &orientation);
  // Bands come in file order; files stored bottom row first are turned over at the end.
  const bool bottom_up = orientation == ORIENTATION_BOTRIGHT ||
                         orientation == ORIENTATION_BOTLEFT || orientation == ORIENTATION_LEFTBOT ||
                         orientation == ORIENTATION_RIGHTBOT;
  char message[1024] = {};
  TIFFRGBAImage image{};
  if (Tiff().RGBAImageOK(tiff, message) != 1 ||
      Tiff().RGBAImageBegin(&image, tiff, 1, message) != 1)
    return false;
  image.req_orientation = bottom_up ? ORIENTATION_BOTLEFT : ORIENTATION_TOPLEFT;
  TSurfaceBuilder builder;
  bool ok = builder.Start(static_cast<int32_t>(width), static_cast<int32_t>(height));
  const bool by_row = ok && ReadsLargeStripsByRow(tiff, image, band);
  if (by_row) {
    ok = DecodeRows(tiff, image, builder);
  } else if (ok) {
    // The buffer libtiff makes for one band; refused here too where the library has no cap.
    const uint64_t band_buffer = Tiff().IsTiled(tiff)
                                     ? static_cast<uint64_t>(Tiff().TileSize64(tiff))
                                     : static_cast<uint64_t>(Tiff().StripSize64(tiff));
    ok = band_buffer <= static_cast<uint64_t>(kMaxSingleAllocation);
  }
  for (uint32_t row = 0; ok && !by_row && row < height; row += band) {
    const uint32_t rows = std::min(band, height - row);
    uint8_t* pixels = builder.Rows(static_cast<int32_t>(row), static_cast<int32_t>(rows));
    image.row_offset = static_cast<int>(row);
    image.col_offset = 0;
    ok = pixels != nullptr &&
         Tiff().RGBAImageGet(&image, reinterpret_cast<uint32_t*>(pixels), width, rows) == 1;
    for (uint32_t r = 0; ok && r < rows; ++r) {
      uint8_t* p = pixels + r * builder.Pitch();
      for (uint32_t x = 0; x < width; ++x, p += 4)
        std::swap(p[0], p[2]);
    }
  }
  Tiff().RGBAImageEnd(&image);
  if (!ok)
    return false;
  if (bottom_up) {
    uint8_t* pixels = builder.Rows(0, static_cast<int32_t>(height));
    for (uint32_t top = 0, bottom = height - 1; top < bottom; ++top, --bottom) {
      std::swap_ranges(pixels + top * builder.Pitch(), pixels + (top + 1) * builder.Pitch(),
                       pixels + bottom * builder.Pitch());
    }
  }
  return builder.Finish(bitmap);
}

}  // namespace

namespace {

bool IsValid(runtime::TStream& stream) {
  return StreamStartsWith(stream, kLittleEndian, 4) || StreamStartsWith(stream, kBigEndian, 4);
}

TImageSizeF GetImageSize(const std::string& file_name) {
  try {
    runtime::TFileStream stream(file_name, runtime::TFileMode::OpenRead);
    TClient client{&stream, 0};
    TIFF* tiff = OpenClient("rm", client);
    if (tiff == nullptr)
      return {};
    uint32_t width = 0;
    uint32_t height = 0;
    Tiff().GetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    Tiff().GetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    Tiff().Close(tiff);
    return {static_cast<float>(width), static_cast<float>(height)};
  } catch (const runtime::EStreamError&) {
    return {};
  }
}

bool Encode(runtime::TStream& stream, const TBitmapSurface& bitmap,
            const TBitmapCodecSaveParams* /*save_params*/) {
  const auto width = static_cast<uint32_t>(bitmap.Width());
  const auto height = static_cast<uint32_t>(bitmap.Height());
  TClient client{&stream, stream.Position()};
  if (client.origin < 0)
    return false;
  TIFF* tiff = OpenClient("wm", client);
  if (tiff == nullptr)
    return false;
  bool ok = true;
  const uint16_t extra[1] = {EXTRASAMPLE_UNASSALPHA};
  ok = ok && Tiff().SetField(tiff, TIFFTAG_IMAGEWIDTH, width) == 1;
  ok = ok && Tiff().SetField(tiff, TIFFTAG_IMAGELENGTH, height) == 1;
  ok = ok && Tiff().SetField(tiff, TIFFTAG_BITSPERSAMPLE, 8) == 1;
  ok = ok && Tiff().SetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 4) == 1;
  ok = ok && Tiff().SetField(tiff, TIFFTAG_EXTRASAMPLES, 1, extra) == 1;
  ok = ok && Tiff().SetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB) == 1;
  ok = ok && Tiff().SetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) == 1;
  ok = ok && Tiff().SetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_LZW) == 1;
  ok = ok && Tiff().SetField(tiff, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT) == 1;
  ok = ok && Tiff().SetField(tiff, TIFFTAG_ROWSPERSTRIP, Tiff().DefaultStripSize(tiff, 0)) == 1;
  std::vector<uint8_t> row(static_cast<size_t>(width) * 4);
  for (uint32_t y = 0; ok && y < height; ++y) {
    PremultipliedBgraToRgba(bitmap.GetScanline(static_cast<int32_t>(y)), row.data(),
                            static_cast<int32_t>(width));
    ok = Tiff().WriteScanline(tiff, row.data(), y, 0) == 1;
  }
  // Writing the directory happens at flush/close; its failure must count.
  ok = ok && Tiff().Flush(tiff) == 1;
  Tiff().Close(tiff);
  return ok;
}

bool Decode(runtime::TStream& stream, TBitmapSurface& bitmap) {
  if (!IsValid(stream))
    return false;
  // Read from memory (see ClientMap): a stream of another kind is copied first.
  runtime::TMemoryStream copy;
  runtime::TStream* source = &stream;
  if (dynamic_cast<runtime::TMemoryStream*>(&stream) == nullptr) {
    const int64_t rest = stream.Size() - stream.Position();
    if (rest <= 0)
      return false;
    copy.CopyFrom(stream, rest);
    copy.SetPosition(0);
    source = &copy;
  }
  TClient client{source, source->Position()};
  // Closed on every way out, a picture above the load cap (an exception) among them.
  const std::unique_ptr<TIFF, void (*)(TIFF*)> tiff(OpenClient("r", client), Tiff().Close);
  if (tiff == nullptr)
    return false;
  return DecodeBands(tiff.get(), bitmap);
}

}  // namespace

const TStreamCodecFormat kTiffCodecFormat{"TBitmapCodecTIFF", &GetImageSize, &IsValid, &Encode,
                                          &Decode};

}  // namespace imaging
