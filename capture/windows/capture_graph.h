#pragma once

// The DirectShow side the Windows cameras and audio inputs share: the device's moniker and its
// capture filter, bound once at construction, and for each start the capture graph builder, a
// filter graph with its media control and the capture filter added, run once the device has
// connected its own renderer, then stopped and released in the order the devices need. The
// devices derive from it beside their portable base, so that these are the device's own fields.
//
// Threads: made, used and destroyed on the main thread (the graph's apartment), with the device.

#include <dshow.h>

#include <string>

#include "capture/windows/com/com_ptr.h"
#include "capture/windows/direct_show_api.h"

namespace capture::windows {

class TCaptureGraph {
 public:
  // The device's capture filter (null when its moniker did not bind). Borrowed.
  IBaseFilter* CaptureFilter() const { return FBaseFilter.Get(); }

 protected:
  // Binds `moniker` to its capture filter (a failure leaves it empty: every start then fails).
  // `api` is borrowed and outlives the device; `device` names it in the reasons of a failed
  // start ("camera", "audio input"; a literal).
  TCaptureGraph(IDirectShowApi& api, TComPtr<IMoniker> moniker, const char* device);
  TCaptureGraph(const TCaptureGraph&) = delete;
  TCaptureGraph& operator=(const TCaptureGraph&) = delete;
  ~TCaptureGraph() = default;

  // Makes the builder and the graph, takes the graph's media control (empty when it has none)
  // and adds the capture filter as "Capture". Empty on success, else why the start fails; what
  // was made so far is left for ReleaseGraph.
  std::string SetUpGraph();
  // Runs the connected graph (RunGraph); empty once it runs, else the reason.
  std::string RunBuiltGraph();
  // Stops the graph (when there is a media control) and releases the media control, the
  // builder and the graph, in that order. The moniker and the capture filter stay.
  void ReleaseGraph() { ReleaseGraph(api_, FMediaControl, FCaptureGraphBuilder, FGraphBuilder); }
  static void ReleaseGraph(IDirectShowApi& api, TComPtr<IMediaControl>& control,
                           TComPtr<ICaptureGraphBuilder2>& builder, TComPtr<IGraphBuilder>& graph);

  IDirectShowApi& api_;  // not owning
  TComPtr<IMoniker> FMoniker;
  TComPtr<IBaseFilter> FBaseFilter;
  HRESULT bind_result_ = S_OK;
  TComPtr<IGraphBuilder> FGraphBuilder;
  TComPtr<ICaptureGraphBuilder2> FCaptureGraphBuilder;
  TComPtr<IMediaControl> FMediaControl;

 private:
  std::string Failure(const char* what, HRESULT hr) const;

  const char* device_;
};

}  // namespace capture::windows
