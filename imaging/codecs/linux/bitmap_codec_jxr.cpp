#include "imaging/codecs/linux/bitmap_codec_jxr.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "imaging/codecs/linux/codec_library.h"
#include "imaging/codecs/linux/pixel_conversion.h"

// jxrlib is a C library whose glue header declares most functions without C linkage and
// defines min/max macros; it is included last, in this file only.
extern "C" {
#include <JXRGlue.h>
}
#undef min
#undef max

namespace imaging {

namespace {

// The JPEG XR glue library, loaded by the first save: the codec factory and the two
// identifiers the encoder is asked for.
struct TJxrLibrary {
  TCodecLibrary library{"JPEG XR", CAMSNAP_LIBJXRGLUE_FILE};
  decltype(&PKCodecFactory_CreateCodec) CreateCodec =
      library.Function<decltype(&PKCodecFactory_CreateCodec)>("PKCodecFactory_CreateCodec");
  const PKIID& EncoderId = library.Object<PKIID>("IID_PKImageWmpEncode");
  const PKPixelFormatGUID& PremultipliedBgra =
      library.Object<PKPixelFormatGUID>("GUID_PKPixelFormat32bppPBGRA");
};

const TJxrLibrary& Jxr() {
  static const TJxrLibrary library;
  return library;
}

// The stream as jxrlib sees it: positions count from where the picture starts in `stream`.
struct TStreamContext {
  runtime::TStream* stream;  // not owning
  int64_t base;
  int64_t end = 0;  // the furthest byte written, as a stream position
  bool write_failed = false;
};

TStreamContext& ContextOf(WMPStream* me) {
  return *static_cast<TStreamContext*>(me->state.pvObj);
}

// No C++ exception may cross jxrlib: every callback turns one into an error code.
ERR StreamClose(WMPStream** pme) {
  *pme = nullptr;  // the adapter is owned by TJxrStreamAdapter
  return WMP_errSuccess;
}

Bool StreamEOS(WMPStream* me) {
  try {
    auto& context = ContextOf(me);
    return context.stream->Position() >= context.stream->Size() ? TRUE : FALSE;
  } catch (...) {
    return TRUE;
  }
}

ERR StreamRead(WMPStream* me, void* pv, size_t cb) {
  try {
    auto& context = ContextOf(me);
    const auto count = static_cast<int64_t>(cb);
    return context.stream->Read(pv, count) == count ? WMP_errSuccess : WMP_errFileIO;
  } catch (...) {
    return WMP_errFileIO;
  }
}

ERR StreamWrite(WMPStream* me, const void* pv, size_t cb) {
  try {
    auto& context = ContextOf(me);
    const auto count = static_cast<int64_t>(cb);
    if (context.stream->Write(pv, count) != count) {
      context.write_failed = true;  // jxrlib does not pass on every write error
      return WMP_errFileIO;
    }
    context.end = std::max(context.end, context.stream->Position());
    return WMP_errSuccess;
  } catch (...) {
    ContextOf(me).write_failed = true;
    return WMP_errFileIO;
  }
}

ERR StreamSetPos(WMPStream* me, size_t offPos) {
  try {
    auto& context = ContextOf(me);
    const int64_t target = context.base + static_cast<int64_t>(offPos);
    return context.stream->Seek(target, runtime::TSeekOrigin::Beginning) == target ? WMP_errSuccess
                                                                                   : WMP_errFileIO;
  } catch (...) {
    return WMP_errFileIO;
  }
}

ERR StreamGetPos(WMPStream* me, size_t* poffPos) {
  try {
    auto& context = ContextOf(me);
    const int64_t position = context.stream->Position();
    if (position < context.base)
      return WMP_errFileIO;
    *poffPos = static_cast<size_t>(position - context.base);
    return WMP_errSuccess;
  } catch (...) {
    return WMP_errFileIO;
  }
}

// A jxrlib stream over a TStream, starting at the stream's current position.
class TJxrStreamAdapter {
 public:
  explicit TJxrStreamAdapter(runtime::TStream& stream)
      : context_{&stream, stream.Position(), stream.Position()}, ws_{} {
    ws_.state.pvObj = &context_;
    ws_.fMem = FALSE;
    ws_.Close = StreamClose;
    ws_.EOS = StreamEOS;
    ws_.Read = StreamRead;
    ws_.Write = StreamWrite;
    ws_.SetPos = StreamSetPos;
    ws_.GetPos = StreamGetPos;
  }
  TJxrStreamAdapter(const TJxrStreamAdapter&) = delete;
  TJxrStreamAdapter& operator=(const TJxrStreamAdapter&) = delete;

  bool Usable() const { return context_.base >= 0; }
  WMPStream* Get() { return &ws_; }
  // Puts the stream's position after the last byte written (the encoder seeks back to fill in
  // offsets); false when a write failed or the stream cannot seek there.
  bool SeekToEnd() {
    return !context_.write_failed &&
           context_.stream->Seek(context_.end, runtime::TSeekOrigin::Beginning) == context_.end;
  }

 private:
  TStreamContext context_;
  WMPStream ws_;
};

struct TEncoderDeleter {
  void operator()(PKImageEncode* encoder) const { encoder->Release(&encoder); }
};
using TEncoderPtr = std::unique_ptr<PKImageEncode, TEncoderDeleter>;

// The stream starts with the JPEG XR file signature ("II", 0xBC, version 0 or 1).
bool HasSignature(runtime::TStream& stream) {
  const int64_t position = stream.Position();
  if (position < 0)
    return false;
  uint8_t head[4] = {};
  const int64_t got = stream.Read(head, sizeof head);
  stream.SetPosition(position);
  return got == sizeof head && head[0] == 0x49 && head[1] == 0x49 && head[2] == 0xbc &&
         head[3] <= 1;
}

// Quality 100 is lossless (quantiser index 1); lower qualities quantise more coarsely, up to
// index 121 at quality 0, past which pictures only lose detail.
U8 QuantiserFor(const TBitmapCodecSaveParams* save_params) {
  if (save_params == nullptr)
    return 1;
  const int32_t quality = std::clamp(save_params->Quality, int32_t{0}, int32_t{100});
  return static_cast<U8>(1 + std::lround((100 - quality) * 1.2));
}

}  // namespace

namespace {

bool IsValid(runtime::TStream& stream) {
  // The signature alone: the library's parser must never see a file to be loaded.
  try {
    return HasSignature(stream);
  } catch (const runtime::EStreamError&) {
    return false;
  }
}

TImageSizeF GetImageSize(const std::string& /*file_name*/) {
  return {};
}

bool Encode(runtime::TStream& stream, const TBitmapSurface& bitmap,
            const TBitmapCodecSaveParams* save_params) {
  const int32_t width = bitmap.Width();
  const int32_t height = bitmap.Height();
  const auto stride = static_cast<size_t>(width) * 4;
  // jxrlib takes the pixels through a non-const pointer, so it gets a copy of the rows.
  std::vector<uint8_t> pixels(stride * static_cast<size_t>(height));
  for (int32_t y = 0; y < height; ++y)
    std::memcpy(pixels.data() + stride * static_cast<size_t>(y), bitmap.GetScanline(y), stride);

  TJxrStreamAdapter adapter(stream);
  if (!adapter.Usable())
    return false;
  const TJxrLibrary& jxr = Jxr();
  PKImageEncode* raw = nullptr;
  if (Failed(jxr.CreateCodec(&jxr.EncoderId, reinterpret_cast<void**>(&raw))) || raw == nullptr) {
    return false;
  }
  TEncoderPtr encoder(raw);

  CWMIStrCodecParam params;
  std::memset(&params, 0, sizeof params);
  params.bVerbose = FALSE;
  params.cfColorFormat = YUV_444;
  params.bdBitDepth = BD_LONG;
  params.bfBitstreamFormat = FREQUENCY;
  params.olOverlap = OL_ONE;
  params.cNumOfSliceMinus1H = 0;
  params.cNumOfSliceMinus1V = 0;
  params.sbSubband = SB_ALL;
  params.uAlphaMode = 2;  // alpha in its own plane, coded losslessly
  params.uiDefaultQPIndex = QuantiserFor(save_params);
  params.uiDefaultQPIndexAlpha = 1;

  if (Failed(encoder->Initialize(encoder.get(), adapter.Get(), &params, sizeof params)))
    return false;
  if (Failed(encoder->SetPixelFormat(encoder.get(), jxr.PremultipliedBgra)))
    return false;
  if (Failed(encoder->SetSize(encoder.get(), width, height)))
    return false;
  if (Failed(encoder->SetResolution(encoder.get(), 96.0f, 96.0f)))
    return false;
  if (Failed(encoder->WritePixels(encoder.get(), static_cast<U32>(height), pixels.data(),
                                  static_cast<U32>(stride)))) {
    return false;
  }
  encoder.reset();  // finishes the file
  return adapter.SeekToEnd();
}

bool Decode(runtime::TStream& /*stream*/, TBitmapSurface& /*bitmap*/) {
  return false;  // see the header: JPEG XR is written, never read
}

}  // namespace

const TStreamCodecFormat kJxrCodecFormat{"TBitmapCodecJXR", &GetImageSize, &IsValid, &Encode,
                                         &Decode};

}  // namespace imaging
