#include "capture/windows/virtual_camera/media_type.h"

#include <cstring>
#include <new>

namespace capture::virtual_camera {

void FreeMediaTypeContents(AM_MEDIA_TYPE& type) {
  if (type.cbFormat != 0 && type.pbFormat)
    CoTaskMemFree(type.pbFormat);
  type.cbFormat = 0;
  type.pbFormat = nullptr;
  if (type.pUnk) {
    type.pUnk->Release();
    type.pUnk = nullptr;
  }
}

HRESULT CopyMediaTypeContents(AM_MEDIA_TYPE& to, const AM_MEDIA_TYPE& from) {
  to = from;
  to.pbFormat = nullptr;
  if (from.cbFormat != 0 && from.pbFormat) {
    to.pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(from.cbFormat));
    if (!to.pbFormat) {
      to.cbFormat = 0;
      to.pUnk = nullptr;
      return E_OUTOFMEMORY;
    }
    std::memcpy(to.pbFormat, from.pbFormat, from.cbFormat);
  } else {
    to.cbFormat = 0;
  }
  if (to.pUnk)
    to.pUnk->AddRef();
  return S_OK;
}

AM_MEDIA_TYPE* NewMediaTypeCopy(const AM_MEDIA_TYPE& from) {
  auto* type = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
  if (!type)
    return nullptr;
  if (FAILED(CopyMediaTypeContents(*type, from))) {
    CoTaskMemFree(type);
    return nullptr;
  }
  return type;
}

void DeleteMediaTypeCopy(AM_MEDIA_TYPE* type) {
  if (!type)
    return;
  FreeMediaTypeContents(*type);
  CoTaskMemFree(type);
}

TMediaType::TMediaType() : type_() {}

TMediaType::TMediaType(const AM_MEDIA_TYPE& from) : type_() {
  if (FAILED(CopyMediaTypeContents(type_, from)))
    throw std::bad_alloc();
}

TMediaType::TMediaType(const TMediaType& other) : TMediaType(other.type_) {}

TMediaType& TMediaType::operator=(const TMediaType& other) {
  if (this != &other) {
    AM_MEDIA_TYPE copy{};
    if (FAILED(CopyMediaTypeContents(copy, other.type_)))
      throw std::bad_alloc();
    FreeMediaTypeContents(type_);
    type_ = copy;
  }
  return *this;
}

TMediaType::~TMediaType() {
  FreeMediaTypeContents(type_);
}

namespace {

WAVEFORMATEX WaveFormat(const TVirtualCameraFormat& format) {
  WAVEFORMATEX wave{};
  wave.wFormatTag = WAVE_FORMAT_PCM;
  wave.nChannels = static_cast<WORD>(format.channels);
  wave.nSamplesPerSec = static_cast<DWORD>(format.samples_per_second);
  wave.nBlockAlign = static_cast<WORD>(format.BlockAlign());
  wave.nAvgBytesPerSec = wave.nSamplesPerSec * wave.nBlockAlign;
  wave.wBitsPerSample = 16;
  return wave;
}

TMediaType AudioMediaType(const TVirtualCameraFormat& format) {
  WAVEFORMATEX wave = WaveFormat(format);
  AM_MEDIA_TYPE type{};
  type.majortype = MEDIATYPE_Audio;
  type.subtype = MEDIASUBTYPE_PCM;
  type.bFixedSizeSamples = TRUE;
  type.lSampleSize = wave.nBlockAlign;
  type.formattype = FORMAT_WaveFormatEx;
  type.cbFormat = sizeof wave;
  type.pbFormat = reinterpret_cast<BYTE*>(&wave);
  return TMediaType(type);  // copies the format block
}

bool MatchesAudio(const AM_MEDIA_TYPE& type, const TVirtualCameraFormat& format) {
  if (type.majortype != GUID_NULL && type.majortype != MEDIATYPE_Audio)
    return false;
  if (type.subtype != GUID_NULL && type.subtype != MEDIASUBTYPE_PCM)
    return false;
  if (type.formattype == GUID_NULL)
    return true;
  if (type.formattype != FORMAT_WaveFormatEx || type.cbFormat < sizeof(WAVEFORMATEX) - 2 ||
      !type.pbFormat)
    return false;
  const auto* wave = reinterpret_cast<const WAVEFORMATEX*>(type.pbFormat);
  const WAVEFORMATEX ours = WaveFormat(format);
  return wave->wFormatTag == ours.wFormatTag && wave->nChannels == ours.nChannels &&
         wave->nSamplesPerSec == ours.nSamplesPerSec && wave->wBitsPerSample == 16;
}

GUID VideoSubtype(TPatternFormat format) {
  switch (format) {
    case TPatternFormat::RGB32:
      return MEDIASUBTYPE_RGB32;
    case TPatternFormat::NV12:
      return MEDIASUBTYPE_NV12;
    case TPatternFormat::MJPG:
      return MEDIASUBTYPE_MJPG;
    default:
      return MEDIASUBTYPE_YUY2;
  }
}

DWORD Compression(TPatternFormat format) {
  switch (format) {
    case TPatternFormat::RGB32:
      return BI_RGB;
    case TPatternFormat::NV12:
      return MAKEFOURCC('N', 'V', '1', '2');
    case TPatternFormat::MJPG:
      return MAKEFOURCC('M', 'J', 'P', 'G');
    default:
      return MAKEFOURCC('Y', 'U', 'Y', '2');
  }
}

}  // namespace

TMediaType MediaTypeFor(const TVirtualCameraFormat& format) {
  if (format.IsAudio())
    return AudioMediaType(format);
  VIDEOINFOHEADER info{};
  info.AvgTimePerFrame = format.FrameDuration();
  info.dwBitRate = static_cast<DWORD>(static_cast<std::int64_t>(format.ImageSize()) * 8 *
                                      format.frames_per_second);
  BITMAPINFOHEADER& bmi = info.bmiHeader;
  bmi.biSize = sizeof(BITMAPINFOHEADER);
  bmi.biWidth = format.width;
  bmi.biHeight = format.height;
  bmi.biPlanes = 1;
  bmi.biBitCount = static_cast<WORD>(format.BitsPerPixel());
  bmi.biCompression = Compression(format.subtype);
  bmi.biSizeImage = static_cast<DWORD>(format.ImageSize());
  SetRect(&info.rcSource, 0, 0, format.width, format.height);
  info.rcTarget = info.rcSource;

  AM_MEDIA_TYPE type{};
  type.majortype = MEDIATYPE_Video;
  type.subtype = VideoSubtype(format.subtype);
  // A JPEG picture's length varies: no fixed sample size then.
  const bool compressed = format.subtype == TPatternFormat::MJPG;
  type.bFixedSizeSamples = compressed ? FALSE : TRUE;
  type.bTemporalCompression = FALSE;
  type.lSampleSize = compressed ? 0 : static_cast<ULONG>(format.ImageSize());
  type.formattype = FORMAT_VideoInfo;
  type.cbFormat = sizeof info;
  type.pbFormat = reinterpret_cast<BYTE*>(&info);
  return TMediaType(type);  // copies the format block
}

bool MatchesFormat(const AM_MEDIA_TYPE& type, const TVirtualCameraFormat& format) {
  if (format.IsAudio())
    return MatchesAudio(type, format);
  const GUID subtype = VideoSubtype(format.subtype);
  if (type.majortype != GUID_NULL && type.majortype != MEDIATYPE_Video)
    return false;
  if (type.subtype != GUID_NULL && type.subtype != subtype)
    return false;
  if (type.formattype == GUID_NULL)
    return true;
  if (type.formattype != FORMAT_VideoInfo || type.cbFormat < sizeof(VIDEOINFOHEADER) ||
      !type.pbFormat)
    return false;
  const auto* info = reinterpret_cast<const VIDEOINFOHEADER*>(type.pbFormat);
  return info->bmiHeader.biWidth == format.width && info->bmiHeader.biHeight == format.height &&
         info->bmiHeader.biBitCount == format.BitsPerPixel();
}

}  // namespace capture::virtual_camera
