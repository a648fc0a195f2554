#include "capture/windows/stream_formats.h"

// VIDEOINFOHEADER2 comes with dvdmedia.h.
#include <dvdmedia.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "capture/windows/com/com_ptr.h"

namespace capture::windows {

namespace {

std::string CodingOf(const GUID& subtype) {
  if (subtype == MEDIASUBTYPE_RGB32)
    return "RGB32";
  if (subtype == MEDIASUBTYPE_RGB24)
    return "RGB24";
  if (subtype == MEDIASUBTYPE_ARGB32)
    return "ARGB32";
  // The other video subtypes are four characters in Data1 (YUY2, MJPG, NV12, ...).
  std::string text;
  for (int shift = 0; shift < 32; shift += 8) {
    const char c = static_cast<char>((subtype.Data1 >> shift) & 0xFF);
    if (c < 0x20 || c > 0x7E)
      return {};
    text += c;
  }
  return text;
}

// The header of a video type's format block; null for another type.
const BITMAPINFOHEADER* HeaderOf(const AM_MEDIA_TYPE& type, REFERENCE_TIME* frame_time) {
  if (type.majortype != MEDIATYPE_Video || type.pbFormat == nullptr)
    return nullptr;
  if (type.formattype == FORMAT_VideoInfo && type.cbFormat >= sizeof(VIDEOINFOHEADER)) {
    const auto* info = reinterpret_cast<const VIDEOINFOHEADER*>(type.pbFormat);
    *frame_time = info->AvgTimePerFrame;
    return &info->bmiHeader;
  }
  if (type.formattype == FORMAT_VideoInfo2 && type.cbFormat >= sizeof(VIDEOINFOHEADER2)) {
    const auto* info = reinterpret_cast<const VIDEOINFOHEADER2*>(type.pbFormat);
    *frame_time = info->AvgTimePerFrame;
    return &info->bmiHeader;
  }
  return nullptr;
}

// One capability as a format; false when it is no video format.
bool FormatOf(const AM_MEDIA_TYPE& type, const VIDEO_STREAM_CONFIG_CAPS& caps,
              TVideoFormat& format) {
  REFERENCE_TIME frame_time = 0;
  const BITMAPINFOHEADER* header = HeaderOf(type, &frame_time);
  if (header == nullptr)
    return false;
  if (frame_time <= 0)
    frame_time = caps.MinFrameInterval;
  format.width = header->biWidth;
  format.height = std::abs(header->biHeight);
  // Frame times are whole 100 ns units (333333 for 30 per second): the rate is rounded to
  // a thousandth, which gives 30 and 29.97 back.
  format.frames_per_second =
      frame_time > 0 ? std::round(10'000'000'000.0 / static_cast<double>(frame_time)) / 1000 : 0;
  format.pixel_format = CodingOf(type.subtype);
  return true;
}

// Calls `each(type, format)` for every video capability; stops when it returns true.
template <class Each>
HRESULT ForEachCapability(IDirectShowApi& api, IAMStreamConfig& config, const Each& each) {
  int count = 0;
  int size = 0;
  HRESULT hr = api.GetNumberOfCapabilities(config, &count, &size);
  if (FAILED(hr))
    return hr;
  if (size < static_cast<int>(sizeof(VIDEO_STREAM_CONFIG_CAPS)))
    return S_OK;  // no video capabilities (an audio pin)
  std::vector<BYTE> caps(static_cast<std::size_t>(size));
  for (int i = 0; i < count; ++i) {
    AM_MEDIA_TYPE* raw = nullptr;
    if (api.GetStreamCaps(config, i, &raw, caps.data()) != S_OK)
      continue;
    const TMediaTypePtr type(raw);
    VIDEO_STREAM_CONFIG_CAPS video{};
    std::copy_n(caps.data(), sizeof video, reinterpret_cast<BYTE*>(&video));
    TVideoFormat format;
    if (type && FormatOf(*type, video, format) && each(*type, format))
      break;
  }
  return S_OK;
}

bool SameRate(double a, double b) {
  return std::fabs(a - b) < 0.01;
}

}  // namespace

void TMediaTypeFree::operator()(AM_MEDIA_TYPE* type) const {
  if (type == nullptr)
    return;
  if (type->cbFormat != 0)
    CoTaskMemFree(type->pbFormat);
  if (type->pUnk != nullptr)
    type->pUnk->Release();
  CoTaskMemFree(type);
}

TMediaTypePtr CurrentStreamFormat(IDirectShowApi& api, IBaseFilter& camera) {
  TComPtr<IAMStreamConfig> config;
  if (FAILED(api.FindStreamConfig(camera, config.Put())) || !config)
    return nullptr;
  AM_MEDIA_TYPE* type = nullptr;
  if (FAILED(api.GetFormat(*config.Get(), &type)))
    return nullptr;
  return TMediaTypePtr(type);
}

HRESULT RestoreStreamFormat(IDirectShowApi& api, IBaseFilter& camera, AM_MEDIA_TYPE& type) {
  TComPtr<IAMStreamConfig> config;
  const HRESULT hr = api.FindStreamConfig(camera, config.Put());
  return FAILED(hr) ? hr : api.SetFormat(*config.Get(), &type);
}

std::vector<TVideoFormat> ReadStreamFormats(IDirectShowApi& api, IBaseFilter* camera) {
  std::vector<TVideoFormat> formats;
  TComPtr<IAMStreamConfig> config;
  if (camera == nullptr || FAILED(api.FindStreamConfig(*camera, config.Put())) || !config)
    return formats;
  ForEachCapability(api, *config.Get(), [&](const AM_MEDIA_TYPE&, const TVideoFormat& format) {
    if (std::find(formats.begin(), formats.end(), format) == formats.end())
      formats.push_back(format);
    return false;
  });
  return formats;
}

HRESULT ApplyStreamFormat(IDirectShowApi& api, IBaseFilter& camera, const TVideoFormat& format) {
  TComPtr<IAMStreamConfig> config;
  HRESULT hr = api.FindStreamConfig(camera, config.Put());
  if (FAILED(hr))
    return hr;
  HRESULT result = VFW_E_INVALIDMEDIATYPE;
  hr = ForEachCapability(
      api, *config.Get(), [&](const AM_MEDIA_TYPE& type, const TVideoFormat& offered) {
        if (offered.width != format.width || offered.height != format.height ||
            (!format.pixel_format.empty() && offered.pixel_format != format.pixel_format) ||
            (format.frames_per_second > 0 && offered.frames_per_second > 0 &&
             !SameRate(offered.frames_per_second, format.frames_per_second)))
          return false;
        result = api.SetFormat(*config.Get(), const_cast<AM_MEDIA_TYPE*>(&type));
        return true;
      });
  return FAILED(hr) ? hr : result;
}

}  // namespace capture::windows
