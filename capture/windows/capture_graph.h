#pragma once

// The graph set-up the Windows cameras and audio inputs share: their capture filter bound from
// the moniker once, and for each start the capture graph builder, a filter graph with its media
// control and the capture filter in it, run once the device has connected its own renderer;
// stopped and released again in the order the devices need. The devices keep the objects in
// their own fields; these functions fill and empty them. Main thread (the graph's apartment).

#include <dshow.h>

#include <string>
#include <string_view>

#include "capture/windows/com/com_ptr.h"
#include "capture/windows/direct_show_api.h"

namespace capture::windows {

// Binds `moniker` to its capture filter (into `filter`, left empty on failure); the bind's
// result, E_POINTER without a moniker.
HRESULT BindCaptureFilter(IDirectShowApi& api, IMoniker* moniker, TComPtr<IBaseFilter>& filter);

// Makes the capture graph builder (`builder`) and the filter graph it builds (`graph`), takes
// the graph's media control (`control`, empty when it has none), and adds `source` to the graph
// as "Capture". `source` is null when the moniker did not bind with `bind_result`. `device`
// names the device in the reasons ("camera", "audio input"). Empty on success, else why the
// start fails; what was made so far is left for the caller's clean-up.
std::string SetUpCaptureGraph(IDirectShowApi& api, IBaseFilter* source, HRESULT bind_result,
                              std::string_view device, TComPtr<ICaptureGraphBuilder2>& builder,
                              TComPtr<IGraphBuilder>& graph, TComPtr<IMediaControl>& control);

// Runs the connected graph through `control` (RunGraph); empty once it runs, else the reason.
std::string RunCaptureGraph(IDirectShowApi& api, IMediaControl* control, std::string_view device);

// Stops the graph (when there is a media control) and releases the media control, the builder
// and the graph, in that order.
void StopCaptureGraph(IDirectShowApi& api, TComPtr<IMediaControl>& control,
                      TComPtr<ICaptureGraphBuilder2>& builder, TComPtr<IGraphBuilder>& graph);

}  // namespace capture::windows
