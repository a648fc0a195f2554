#include "imaging/codecs/linux/bitmap_codec_tiff.h"

#include <tiffio.h>

#include <vector>

#include "imaging/codecs/linux/pixel_conversion.h"

namespace imaging {

namespace {

constexpr uint8_t kLittleEndian[4] = {'I', 'I', 42, 0};
constexpr uint8_t kBigEndian[4] = {'M', 'M', 0, 42};
constexpr int64_t kMaxPixels = int64_t{1} << 28;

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

int ClientMap(thandle_t, void**, toff_t*) {
  return 0;
}
void ClientUnmap(thandle_t, void*, toff_t) {}

// libtiff prints errors and warnings to stderr by default; the codec reports by result.
TIFF* OpenClient(const char* mode, TClient& client) {
  static const bool silenced = [] {
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
    return true;
  }();
  (void)silenced;
  return TIFFClientOpen("stream", mode, &client, ClientRead, ClientWrite, ClientSeek, ClientClose,
                        ClientSize, ClientMap, ClientUnmap);
}

}  // namespace

bool TBitmapCodecTIFF::IsValid(runtime::TStream& stream) {
  return StreamStartsWith(stream, kLittleEndian, 4) || StreamStartsWith(stream, kBigEndian, 4);
}

TImageSizeF TBitmapCodecTIFF::GetImageSize(const std::string& file_name) {
  try {
    runtime::TFileStream stream(file_name, runtime::TFileMode::OpenRead);
    TClient client{&stream, 0};
    TIFF* tiff = OpenClient("rm", client);
    if (tiff == nullptr)
      return {};
    uint32_t width = 0;
    uint32_t height = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    TIFFClose(tiff);
    return {static_cast<float>(width), static_cast<float>(height)};
  } catch (const runtime::EStreamError&) {
    return {};
  }
}

bool TBitmapCodecTIFF::Encode(runtime::TStream& stream, const TBitmapSurface& bitmap,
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
  ok = ok && TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width) == 1;
  ok = ok && TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height) == 1;
  ok = ok && TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8) == 1;
  ok = ok && TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 4) == 1;
  ok = ok && TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, extra) == 1;
  ok = ok && TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB) == 1;
  ok = ok && TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) == 1;
  ok = ok && TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_LZW) == 1;
  ok = ok && TIFFSetField(tiff, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT) == 1;
  ok = ok && TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tiff, 0)) == 1;
  std::vector<uint8_t> row(static_cast<size_t>(width) * 4);
  for (uint32_t y = 0; ok && y < height; ++y) {
    PremultipliedBgraToRgba(bitmap.GetScanline(static_cast<int32_t>(y)), row.data(),
                            static_cast<int32_t>(width));
    ok = TIFFWriteScanline(tiff, row.data(), y, 0) == 1;
  }
  // Writing the directory happens at flush/close; its failure must count.
  ok = ok && TIFFFlush(tiff) == 1;
  TIFFClose(tiff);
  return ok;
}

bool TBitmapCodecTIFF::Decode(runtime::TStream& stream, TBitmapSurface& bitmap) {
  if (!IsValid(stream))
    return false;
  TClient client{&stream, stream.Position()};
  TIFF* tiff = OpenClient("rm", client);
  if (tiff == nullptr)
    return false;
  uint32_t width = 0;
  uint32_t height = 0;
  TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
  bool ok = width > 0 && height > 0 && static_cast<int64_t>(width) * height <= kMaxPixels;
  std::vector<uint32_t> raster;
  if (ok) {
    raster.resize(static_cast<size_t>(width) * height);
    // The raster comes premultiplied (libtiff associates unassociated alpha), each pixel as
    // the bytes R, G, B, A in memory on this little-endian machine.
    ok = TIFFReadRGBAImageOriented(tiff, width, height, raster.data(), ORIENTATION_TOPLEFT, 0) == 1;
  }
  TIFFClose(tiff);
  if (!ok)
    return false;
  bitmap.SetSize(static_cast<int32_t>(width), static_cast<int32_t>(height), TPixelFormat::BGRA);
  for (uint32_t y = 0; y < height; ++y) {
    uint8_t* out = bitmap.GetScanline(static_cast<int32_t>(y));
    const uint32_t* in = raster.data() + static_cast<size_t>(y) * width;
    for (uint32_t x = 0; x < width; ++x, out += 4) {
      out[0] = static_cast<uint8_t>(TIFFGetB(in[x]));
      out[1] = static_cast<uint8_t>(TIFFGetG(in[x]));
      out[2] = static_cast<uint8_t>(TIFFGetR(in[x]));
      out[3] = static_cast<uint8_t>(TIFFGetA(in[x]));
    }
  }
  return true;
}

}  // namespace imaging
