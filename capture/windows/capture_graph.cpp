#include "capture/windows/capture_graph.h"

#include <utility>

#include "capture/windows/device_texts.h"

namespace capture::windows {

TCaptureGraph::TCaptureGraph(IDirectShowApi& api, TComPtr<IMoniker> moniker, const char* device)
    : api_(api), FMoniker(std::move(moniker)), device_(device) {
  if (FMoniker) {
    bind_result_ = api_.BindToObject(*FMoniker.Get(), IID_IBaseFilter, FBaseFilter.PutVoid());
    if (FAILED(bind_result_))
      FBaseFilter.Reset();
  } else {
    bind_result_ = E_POINTER;
  }
}

std::string TCaptureGraph::Failure(const char* what, HRESULT hr) const {
  const std::string text = std::string("The ") + device_ + what;
  return StartFailureText(text.c_str(), hr);
}

std::string TCaptureGraph::SetUpGraph() {
  HRESULT hr = api_.CoCreateInstance(CLSID_CaptureGraphBuilder2, CLSCTX_INPROC_SERVER,
                                     IID_ICaptureGraphBuilder2, FCaptureGraphBuilder.PutVoid());
  if (FAILED(hr))
    return StartFailureText("The capture graph builder could not be created", hr);
  hr = api_.CoCreateInstance(CLSID_FilterGraph, CLSCTX_INPROC_SERVER, IID_IFilterGraph2,
                             FGraphBuilder.PutVoid());
  if (FAILED(hr))
    return StartFailureText("The filter graph could not be created", hr);
  api_.SetFiltergraph(*FCaptureGraphBuilder.Get(), FGraphBuilder.Get());
  api_.QueryMediaControl(*FGraphBuilder.Get(), FMediaControl.Put());
  if (!FBaseFilter)
    return Failure("'s capture filter could not be made", bind_result_);
  hr = api_.AddFilter(*FGraphBuilder.Get(), *FBaseFilter.Get(), L"Capture");
  if (FAILED(hr))
    return Failure(" could not be added to the filter graph", hr);
  return {};
}

std::string TCaptureGraph::RunBuiltGraph() {
  if (!FMediaControl)
    return StartFailureText("The filter graph has no media control", E_NOINTERFACE);
  const HRESULT hr = RunGraph(api_, *FMediaControl.Get());
  if (FAILED(hr))
    return Failure(" could not start", hr);
  return {};
}

void TCaptureGraph::ReleaseGraph(IDirectShowApi& api, TComPtr<IMediaControl>& control,
                                 TComPtr<ICaptureGraphBuilder2>& builder,
                                 TComPtr<IGraphBuilder>& graph) {
  if (control)
    api.Stop(*control.Get());
  control.Reset();
  builder.Reset();
  graph.Reset();
}

}  // namespace capture::windows
