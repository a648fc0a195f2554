#include "capture/windows/direct_show_api.h"

namespace capture::windows {

HRESULT TSystemDirectShowApi::CoCreateInstance(REFCLSID clsid, DWORD context, REFIID iid,
                                               void** out) {
  return ::CoCreateInstance(clsid, nullptr, context, iid, out);
}

HRESULT TSystemDirectShowApi::CreateClassEnumerator(ICreateDevEnum& enumerator, REFCLSID category,
                                                    IEnumMoniker** out) {
  return enumerator.CreateClassEnumerator(category, out, 0);
}

HRESULT TSystemDirectShowApi::Next(IEnumMoniker& monikers, IMoniker** out) {
  return monikers.Next(1, out, nullptr);
}

HRESULT TSystemDirectShowApi::BindToObject(IMoniker& moniker, REFIID iid, void** out) {
  return moniker.BindToObject(nullptr, nullptr, iid, out);
}

HRESULT TSystemDirectShowApi::BindToStorage(IMoniker& moniker, REFIID iid, void** out) {
  return moniker.BindToStorage(nullptr, nullptr, iid, out);
}

HRESULT TSystemDirectShowApi::SetFiltergraph(ICaptureGraphBuilder2& builder, IGraphBuilder* graph) {
  return builder.SetFiltergraph(graph);
}

HRESULT TSystemDirectShowApi::QueryMediaControl(IGraphBuilder& graph, IMediaControl** out) {
  return graph.QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(out));
}

HRESULT TSystemDirectShowApi::AddFilter(IGraphBuilder& graph, IBaseFilter& filter,
                                        const wchar_t* name) {
  return graph.AddFilter(&filter, name);
}

HRESULT TSystemDirectShowApi::RenderStream(ICaptureGraphBuilder2& builder, const GUID* category,
                                           const GUID* media_type, IBaseFilter& source,
                                           IBaseFilter* intermediate, IBaseFilter* renderer) {
  return builder.RenderStream(category, media_type, &source, intermediate, renderer);
}

HRESULT TSystemDirectShowApi::Run(IMediaControl& control) {
  return control.Run();
}

HRESULT TSystemDirectShowApi::GetState(IMediaControl& control, LONG timeout_ms,
                                       OAFilterState* state) {
  return control.GetState(timeout_ms, state);
}

HRESULT TSystemDirectShowApi::Stop(IMediaControl& control) {
  return control.Stop();
}

HRESULT TSystemDirectShowApi::SetRenderingMode(IVMRFilterConfig9& config, DWORD mode) {
  return config.SetRenderingMode(mode);
}

HRESULT TSystemDirectShowApi::AdviseSurfaceAllocator(IVMRSurfaceAllocatorNotify9& notify,
                                                     DWORD_PTR id,
                                                     IVMRSurfaceAllocator9* allocator) {
  return notify.AdviseSurfaceAllocator(id, allocator);
}

HRESULT TSystemDirectShowApi::FindStreamConfig(IBaseFilter& filter, IAMStreamConfig** out) {
  *out = nullptr;
  IEnumPins* pins = nullptr;
  HRESULT hr = filter.EnumPins(&pins);
  if (FAILED(hr))
    return hr;
  if (pins == nullptr)
    return E_NOINTERFACE;
  IPin* pin = nullptr;
  hr = E_NOINTERFACE;
  while (*out == nullptr && pins->Next(1, &pin, nullptr) == S_OK) {
    PIN_DIRECTION direction = PINDIR_INPUT;
    if (SUCCEEDED(pin->QueryDirection(&direction)) && direction == PINDIR_OUTPUT)
      hr = pin->QueryInterface(IID_IAMStreamConfig, reinterpret_cast<void**>(out));
    pin->Release();
  }
  pins->Release();
  return *out != nullptr ? S_OK : (FAILED(hr) ? hr : E_NOINTERFACE);
}

HRESULT TSystemDirectShowApi::GetNumberOfCapabilities(IAMStreamConfig& config, int* count,
                                                      int* size) {
  return config.GetNumberOfCapabilities(count, size);
}

HRESULT TSystemDirectShowApi::GetStreamCaps(IAMStreamConfig& config, int index,
                                            AM_MEDIA_TYPE** type, BYTE* caps) {
  return config.GetStreamCaps(index, type, caps);
}

HRESULT TSystemDirectShowApi::SetFormat(IAMStreamConfig& config, AM_MEDIA_TYPE* type) {
  return config.SetFormat(type);
}

HRESULT TSystemDirectShowApi::GetFormat(IAMStreamConfig& config, AM_MEDIA_TYPE** type) {
  return config.GetFormat(type);
}

IDirectShowApi& SystemDirectShowApi() {
  static TSystemDirectShowApi api;
  return api;
}

HRESULT RunGraph(IDirectShowApi& api, IMediaControl& control) {
  HRESULT hr = api.Run(control);
  if (FAILED(hr))
    return hr;
  // S_FALSE: the graph is still on its way to running. Its state waits for the transition,
  // up to the time-out, and tells how it ended: a source that fails on its way fails it.
  OAFilterState state = State_Stopped;
  hr = api.GetState(control, kRunningStateWaitMs, &state);
  if (FAILED(hr))
    return hr;
  if (hr == VFW_S_STATE_INTERMEDIATE)
    return kRunTimedOut;
  return state == State_Running ? S_OK : VFW_E_NOT_RUNNING;
}

}  // namespace capture::windows
