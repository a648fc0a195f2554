#include "capture/windows/virtual_camera/single_pin_filter.h"

#include <cwchar>
#include <new>
#include <vector>

#include "capture/windows/virtual_camera/enumerators.h"
#include "capture/windows/virtual_camera/single_pin.h"

namespace capture::virtual_camera {

TSinglePinFilter::TSinglePinFilter(const CLSID& clsid) : clsid_(clsid) {}

bool TSinglePinFilter::OfferFilter(REFIID iid, void** out) {
  auto* base = static_cast<IBaseFilter*>(this);
  return Offer<IUnknown>(iid, base, out) || Offer<IPersist>(iid, base, out) ||
         Offer<IMediaFilter>(iid, base, out) || Offer<IBaseFilter>(iid, base, out);
}

STDMETHODIMP TSinglePinFilter::QueryInterface(REFIID iid, void** out) {
  if (!out)
    return E_POINTER;
  *out = nullptr;
  return OfferFilter(iid, out) ? S_OK : E_NOINTERFACE;
}

STDMETHODIMP TSinglePinFilter::GetClassID(CLSID* clsid) {
  if (!clsid)
    return E_POINTER;
  *clsid = clsid_;
  return S_OK;
}

STDMETHODIMP TSinglePinFilter::GetState(DWORD, FILTER_STATE* state) {
  if (!state)
    return E_POINTER;
  std::lock_guard lock(lock_);
  *state = state_;
  return S_OK;
}

STDMETHODIMP TSinglePinFilter::SetSyncSource(IReferenceClock* clock) {
  std::lock_guard lock(lock_);
  clock_ = windows::TComPtr<IReferenceClock>(clock);
  return S_OK;
}

STDMETHODIMP TSinglePinFilter::GetSyncSource(IReferenceClock** clock) {
  if (!clock)
    return E_POINTER;
  std::lock_guard lock(lock_);
  *clock = clock_.Copy();
  return S_OK;
}

STDMETHODIMP TSinglePinFilter::EnumPins(IEnumPins** pins) {
  if (!pins)
    return E_POINTER;
  std::vector<windows::TComPtr<IPin>> list;
  list.emplace_back(&Pin());
  *pins = new (std::nothrow) TEnumPins(std::move(list));
  return *pins ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP TSinglePinFilter::FindPin(LPCWSTR id, IPin** pin) {
  if (!id || !pin)
    return E_POINTER;
  *pin = nullptr;
  TSinglePin& own = Pin();
  if (std::wcscmp(id, own.Name()) != 0)
    return VFW_E_NOT_FOUND;
  *pin = &own;
  own.AddRef();
  return S_OK;
}

STDMETHODIMP TSinglePinFilter::QueryFilterInfo(FILTER_INFO* info) {
  if (!info)
    return E_POINTER;
  std::lock_guard lock(lock_);
  std::wcsncpy(info->achName, name_.c_str(), MAX_FILTER_NAME - 1);
  info->achName[MAX_FILTER_NAME - 1] = 0;
  info->pGraph = graph_;
  if (graph_)
    graph_->AddRef();
  return S_OK;
}

STDMETHODIMP TSinglePinFilter::JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) {
  std::lock_guard lock(lock_);
  graph_ = graph;
  name_ = name ? name : L"";
  events_ = nullptr;
  if (graph) {
    IMediaEventSink* events = nullptr;
    if (SUCCEEDED(graph->QueryInterface(IID_IMediaEventSink, reinterpret_cast<void**>(&events)))) {
      events_ = events;
      events->Release();
    }
  }
  return S_OK;
}

STDMETHODIMP TSinglePinFilter::QueryVendorInfo(LPWSTR*) {
  return E_NOTIMPL;
}

}  // namespace capture::virtual_camera
