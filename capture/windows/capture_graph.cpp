#include "capture/windows/capture_graph.h"

#include "capture/windows/device_texts.h"

namespace capture::windows {

namespace {

std::string Failure(std::string_view device, const char* what, HRESULT hr) {
  std::string text = "The ";
  text += device;
  text += what;
  return StartFailureText(text.c_str(), hr);
}

}  // namespace

HRESULT BindCaptureFilter(IDirectShowApi& api, IMoniker* moniker, TComPtr<IBaseFilter>& filter) {
  if (!moniker)
    return E_POINTER;
  const HRESULT hr = api.BindToObject(*moniker, IID_IBaseFilter, filter.PutVoid());
  if (FAILED(hr))
    filter.Reset();
  return hr;
}

std::string SetUpCaptureGraph(IDirectShowApi& api, IBaseFilter* source, HRESULT bind_result,
                              std::string_view device, TComPtr<ICaptureGraphBuilder2>& builder,
                              TComPtr<IGraphBuilder>& graph, TComPtr<IMediaControl>& control) {
  HRESULT hr = api.CoCreateInstance(CLSID_CaptureGraphBuilder2, CLSCTX_INPROC_SERVER,
                                    IID_ICaptureGraphBuilder2, builder.PutVoid());
  if (FAILED(hr))
    return StartFailureText("The capture graph builder could not be created", hr);
  hr = api.CoCreateInstance(CLSID_FilterGraph, CLSCTX_INPROC_SERVER, IID_IFilterGraph2,
                            graph.PutVoid());
  if (FAILED(hr))
    return StartFailureText("The filter graph could not be created", hr);
  api.SetFiltergraph(*builder.Get(), graph.Get());
  api.QueryMediaControl(*graph.Get(), control.Put());
  if (!source)
    return Failure(device, "'s capture filter could not be made", bind_result);
  hr = api.AddFilter(*graph.Get(), *source, L"Capture");
  if (FAILED(hr))
    return Failure(device, " could not be added to the filter graph", hr);
  return {};
}

std::string RunCaptureGraph(IDirectShowApi& api, IMediaControl* control, std::string_view device) {
  if (!control)
    return StartFailureText("The filter graph has no media control", E_NOINTERFACE);
  const HRESULT hr = RunGraph(api, *control);
  if (FAILED(hr))
    return Failure(device, " could not start", hr);
  return {};
}

void StopCaptureGraph(IDirectShowApi& api, TComPtr<IMediaControl>& control,
                      TComPtr<ICaptureGraphBuilder2>& builder, TComPtr<IGraphBuilder>& graph) {
  if (control)
    api.Stop(*control.Get());
  control.Reset();
  builder.Reset();
  graph.Reset();
}

}  // namespace capture::windows
