#pragma once

// The picture formats of a DirectShow camera, read from and chosen through its output pin's
// stream configuration (IAMStreamConfig), through the back end's seam. Main thread (the
// graph's apartment).

#include <dshow.h>

#include <vector>

#include "capture/device/video_format.h"
#include "capture/windows/direct_show_api.h"

namespace capture::windows {

// The video formats the camera's capabilities list, in their order (a camera lists its
// default first): size, rate (from the type's frame time, else the fastest the capability
// allows) and coding ("RGB32", "YUY2", "MJPG", or the subtype's four characters). Repeats are
// listed once. Empty when the camera has no stream configuration.
std::vector<TVideoFormat> ReadStreamFormats(IDirectShowApi& api, IBaseFilter* camera);

// Sets the capability matching `format` (size, and coding and rate when given) as the pin's
// format, before the pin is connected. VFW_E_INVALIDMEDIATYPE when the camera lists none such.
HRESULT ApplyStreamFormat(IDirectShowApi& api, IBaseFilter& camera, const TVideoFormat& format);

}  // namespace capture::windows
