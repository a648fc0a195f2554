#pragma once

// The picture formats of a DirectShow camera, read from and chosen through its output pin's
// stream configuration (IAMStreamConfig), through the back end's seam. Main thread (the
// graph's apartment).

#include <dshow.h>

#include <memory>
#include <vector>

#include "capture/device/video_format.h"
#include "capture/windows/direct_show_api.h"

namespace capture::windows {

// Owns a media type the stream configuration handed out (CoTaskMemAlloc'd, with its format
// block and optional object).
struct TMediaTypeFree {
  void operator()(AM_MEDIA_TYPE* type) const;
};
using TMediaTypePtr = std::unique_ptr<AM_MEDIA_TYPE, TMediaTypeFree>;

// The video formats the camera's capabilities list, in their order (a camera lists its
// default first): size, rate (from the type's frame time, else the fastest the capability
// allows) and coding ("RGB32", "YUY2", "MJPG", or the subtype's four characters). Repeats are
// listed once. Empty when the camera has no stream configuration.
std::vector<TVideoFormat> ReadStreamFormats(IDirectShowApi& api, IBaseFilter* camera);

// Sets the capability matching `format` (size, and coding and rate when given) as the pin's
// format, before the pin is connected. VFW_E_INVALIDMEDIATYPE when the camera lists none such.
HRESULT ApplyStreamFormat(IDirectShowApi& api, IBaseFilter& camera, const TVideoFormat& format);

// The pin's current format (GetFormat); null when the camera has no stream configuration.
TMediaTypePtr CurrentStreamFormat(IDirectShowApi& api, IBaseFilter& camera);
// Sets `type` as the pin's format again (one CurrentStreamFormat gave).
HRESULT RestoreStreamFormat(IDirectShowApi& api, IBaseFilter& camera, AM_MEDIA_TYPE& type);

}  // namespace capture::windows
