#include "capture/windows/virtual_camera/single_pin.h"

#include <algorithm>
#include <cstring>
#include <cwchar>

#include "capture/windows/virtual_camera/single_pin_filter.h"

namespace capture::virtual_camera {

namespace {

LPWSTR CoTaskText(const wchar_t* text) {
  const std::size_t bytes = (std::wcslen(text) + 1) * sizeof(wchar_t);
  auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
  if (copy)
    std::memcpy(copy, text, bytes);
  return copy;
}

}  // namespace

TSinglePin::TSinglePin(TSinglePinFilter& filter, PIN_DIRECTION direction, const wchar_t* name)
    : filter_(filter), direction_(direction), name_(name) {}

bool TSinglePin::OfferPin(REFIID iid, void** out) {
  return Offer<IUnknown>(iid, static_cast<IPin*>(this), out) || Offer<IPin>(iid, this, out);
}

STDMETHODIMP TSinglePin::QueryInterface(REFIID iid, void** out) {
  if (!out)
    return E_POINTER;
  *out = nullptr;
  return OfferPin(iid, out) ? S_OK : E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) TSinglePin::AddRef() {
  return filter_.AddRef();
}
STDMETHODIMP_(ULONG) TSinglePin::Release() {
  return filter_.Release();
}

STDMETHODIMP TSinglePin::Connect(IPin*, const AM_MEDIA_TYPE*) {
  return E_UNEXPECTED;  // an input pin is connected to
}

STDMETHODIMP TSinglePin::ReceiveConnection(IPin*, const AM_MEDIA_TYPE*) {
  return E_UNEXPECTED;  // an output pin connects itself
}

STDMETHODIMP TSinglePin::Disconnect() {
  std::lock_guard lock(filter_.lock_);
  if (filter_.state_ != State_Stopped)
    return VFW_E_NOT_STOPPED;
  if (!connected_)
    return S_FALSE;
  Disconnected();
  connected_.Reset();
  type_ = TMediaType();
  return S_OK;
}

STDMETHODIMP TSinglePin::ConnectedTo(IPin** pin) {
  if (!pin)
    return E_POINTER;
  std::lock_guard lock(filter_.lock_);
  *pin = connected_.Copy();
  return *pin ? S_OK : VFW_E_NOT_CONNECTED;
}

STDMETHODIMP TSinglePin::ConnectionMediaType(AM_MEDIA_TYPE* type) {
  if (!type)
    return E_POINTER;
  std::lock_guard lock(filter_.lock_);
  if (!connected_) {
    *type = AM_MEDIA_TYPE{};
    return VFW_E_NOT_CONNECTED;
  }
  return CopyMediaTypeContents(*type, type_.Get());
}

STDMETHODIMP TSinglePin::QueryPinInfo(PIN_INFO* info) {
  if (!info)
    return E_POINTER;
  info->pFilter = &filter_;
  filter_.AddRef();
  info->dir = direction_;
  std::wcsncpy(info->achName, name_, MAX_PIN_NAME - 1);
  info->achName[MAX_PIN_NAME - 1] = 0;
  return S_OK;
}

STDMETHODIMP TSinglePin::QueryDirection(PIN_DIRECTION* direction) {
  if (!direction)
    return E_POINTER;
  *direction = direction_;
  return S_OK;
}

STDMETHODIMP TSinglePin::QueryId(LPWSTR* id) {
  if (!id)
    return E_POINTER;
  *id = CoTaskText(name_);
  return *id ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP TSinglePin::QueryInternalConnections(IPin**, ULONG*) {
  return E_NOTIMPL;
}

STDMETHODIMP TSinglePin::EndOfStream() {
  return direction_ == PINDIR_INPUT ? S_OK : E_UNEXPECTED;
}
STDMETHODIMP TSinglePin::BeginFlush() {
  return direction_ == PINDIR_INPUT ? S_OK : E_UNEXPECTED;
}
STDMETHODIMP TSinglePin::EndFlush() {
  return direction_ == PINDIR_INPUT ? S_OK : E_UNEXPECTED;
}
STDMETHODIMP TSinglePin::NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) {
  return S_OK;
}

HRESULT DecideOutputAllocator(IMemInputPin& input, long buffers, long bytes,
                              windows::TComPtr<IMemAllocator>& allocator, long& granted) {
  ALLOCATOR_PROPERTIES wanted{};
  input.GetAllocatorRequirements(&wanted);  // optional for the downstream pin
  wanted.cBuffers = std::max(wanted.cBuffers, buffers);
  wanted.cbBuffer = std::max(wanted.cbBuffer, bytes);
  wanted.cbAlign = std::max(wanted.cbAlign, 1L);
  auto try_allocator = [&](IMemAllocator& candidate) {
    ALLOCATOR_PROPERTIES actual{};
    if (FAILED(candidate.SetProperties(&wanted, &actual)) || actual.cbBuffer < bytes ||
        actual.cBuffers < 1 || FAILED(input.NotifyAllocator(&candidate, FALSE)))
      return false;
    granted = actual.cBuffers;
    return true;
  };
  windows::TComPtr<IMemAllocator> own;
  if (SUCCEEDED(input.GetAllocator(own.Put())) && own && try_allocator(*own.Get())) {
    allocator = std::move(own);
    return S_OK;
  }
  const HRESULT hr = CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER,
                                      IID_IMemAllocator, own.PutVoid());
  if (FAILED(hr))
    return hr;
  if (!try_allocator(*own.Get()))
    return VFW_E_NO_ALLOCATOR;
  allocator = std::move(own);
  return S_OK;
}

}  // namespace capture::virtual_camera
