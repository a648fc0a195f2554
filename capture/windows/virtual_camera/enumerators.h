#pragma once

// The pin and media-type enumerators of the virtual camera's filter. Each enumerator is used by
// one thread at a time, as the interfaces demand.

#include <dshow.h>

#include <vector>

#include "capture/windows/com/com_ptr.h"
#include "capture/windows/virtual_camera/com_object.h"
#include "capture/windows/virtual_camera/media_type.h"

namespace capture::virtual_camera {

// COM interfaces have no virtual destructor; objects end through Release.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
class TEnumPins final : public IEnumPins {
 public:
  explicit TEnumPins(std::vector<windows::TComPtr<IPin>> pins, ULONG position = 0);

  STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
  STDMETHODIMP_(ULONG) AddRef() override { return refs_.AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return refs_.Release(this); }

  STDMETHODIMP Next(ULONG count, IPin** pins, ULONG* fetched) override;
  STDMETHODIMP Skip(ULONG count) override;
  STDMETHODIMP Reset() override;
  STDMETHODIMP Clone(IEnumPins** out) override;

 private:
  TRefCount refs_;
  std::vector<windows::TComPtr<IPin>> pins_;
  ULONG position_;
};

class TEnumMediaTypes final : public IEnumMediaTypes {
 public:
  explicit TEnumMediaTypes(std::vector<TMediaType> types, ULONG position = 0);

  STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
  STDMETHODIMP_(ULONG) AddRef() override { return refs_.AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return refs_.Release(this); }

  STDMETHODIMP Next(ULONG count, AM_MEDIA_TYPE** types, ULONG* fetched) override;
  STDMETHODIMP Skip(ULONG count) override;
  STDMETHODIMP Reset() override;
  STDMETHODIMP Clone(IEnumMediaTypes** out) override;

 private:
  TRefCount refs_;
  std::vector<TMediaType> types_;
  ULONG position_;
};

#pragma GCC diagnostic pop

}  // namespace capture::virtual_camera
