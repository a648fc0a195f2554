#include "capture/windows/virtual_camera/enumerators.h"

#include <new>
#include <utility>

namespace capture::virtual_camera {

TEnumPins::TEnumPins(std::vector<windows::TComPtr<IPin>> pins, ULONG position)
    : pins_(std::move(pins)), position_(position) {}

STDMETHODIMP TEnumPins::QueryInterface(REFIID iid, void** out) {
  if (!out)
    return E_POINTER;
  *out = nullptr;
  if (Offer<IUnknown>(iid, this, out) || Offer<IEnumPins>(iid, this, out))
    return S_OK;
  return E_NOINTERFACE;
}

STDMETHODIMP TEnumPins::Next(ULONG count, IPin** pins, ULONG* fetched) {
  if (!pins || (count > 1 && !fetched))
    return E_POINTER;
  ULONG n = 0;
  while (n < count && position_ < pins_.size())
    pins[n++] = pins_[position_++].Copy();
  if (fetched)
    *fetched = n;
  return n == count ? S_OK : S_FALSE;
}

STDMETHODIMP TEnumPins::Skip(ULONG count) {
  if (count > pins_.size() - position_) {
    position_ = static_cast<ULONG>(pins_.size());
    return S_FALSE;
  }
  position_ += count;
  return S_OK;
}

STDMETHODIMP TEnumPins::Reset() {
  position_ = 0;
  return S_OK;
}

STDMETHODIMP TEnumPins::Clone(IEnumPins** out) {
  if (!out)
    return E_POINTER;
  *out = new (std::nothrow) TEnumPins(pins_, position_);
  return *out ? S_OK : E_OUTOFMEMORY;
}

TEnumMediaTypes::TEnumMediaTypes(std::vector<TMediaType> types, ULONG position)
    : types_(std::move(types)), position_(position) {}

STDMETHODIMP TEnumMediaTypes::QueryInterface(REFIID iid, void** out) {
  if (!out)
    return E_POINTER;
  *out = nullptr;
  if (Offer<IUnknown>(iid, this, out) || Offer<IEnumMediaTypes>(iid, this, out))
    return S_OK;
  return E_NOINTERFACE;
}

STDMETHODIMP TEnumMediaTypes::Next(ULONG count, AM_MEDIA_TYPE** types, ULONG* fetched) {
  if (!types || (count > 1 && !fetched))
    return E_POINTER;
  ULONG n = 0;
  while (n < count && position_ < types_.size()) {
    types[n] = NewMediaTypeCopy(types_[position_].Get());
    if (!types[n]) {
      while (n > 0)
        DeleteMediaTypeCopy(types[--n]);
      if (fetched)
        *fetched = 0;
      return E_OUTOFMEMORY;
    }
    ++n;
    ++position_;
  }
  if (fetched)
    *fetched = n;
  return n == count ? S_OK : S_FALSE;
}

STDMETHODIMP TEnumMediaTypes::Skip(ULONG count) {
  if (count > types_.size() - position_) {
    position_ = static_cast<ULONG>(types_.size());
    return S_FALSE;
  }
  position_ += count;
  return S_OK;
}

STDMETHODIMP TEnumMediaTypes::Reset() {
  position_ = 0;
  return S_OK;
}

STDMETHODIMP TEnumMediaTypes::Clone(IEnumMediaTypes** out) {
  if (!out)
    return E_POINTER;
  *out = new (std::nothrow) TEnumMediaTypes(types_, position_);
  return *out ? S_OK : E_OUTOFMEMORY;
}

}  // namespace capture::virtual_camera
