#pragma once

// The plumbing every DirectShow filter of ours with one pin shares: the filter's state, graph,
// name and clock, its pin list and lookup (IBaseFilter, IMediaFilter, IPersist). A filter
// derives from it, owns its pin (a TSinglePin) and adds its state changes (Stop, Pause, Run)
// and its other interfaces.
//
// Threads: the graph's thread (usually the thread that built the graph) calls the filter;
// streaming threads may call its pin. `lock_` guards the fields below and the pin's connection;
// it is recursive, so that a state change may run another (Run pausing first).

#include <dshow.h>

#include <mutex>
#include <string>

#include "capture/windows/com/com_ptr.h"
#include "capture/windows/virtual_camera/com_object.h"

namespace capture::virtual_camera {

class TSinglePin;

// COM interfaces have no virtual destructor; objects end through Release.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class TSinglePinFilter : public IBaseFilter {
 public:
  // `clsid` is what GetClassID answers (CLSID_NULL for a class that is not registered).
  explicit TSinglePinFilter(const CLSID& clsid);
  TSinglePinFilter(const TSinglePinFilter&) = delete;
  TSinglePinFilter& operator=(const TSinglePinFilter&) = delete;
  virtual ~TSinglePinFilter() = default;

  // IUnknown: IBaseFilter and its bases; a derived filter offers its other interfaces after
  // OfferFilter.
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
  STDMETHODIMP_(ULONG) AddRef() override { return refs_.AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return refs_.Release(this); }

  // IPersist
  STDMETHODIMP GetClassID(CLSID* clsid) override;
  // IMediaFilter, but for the state changes.
  STDMETHODIMP GetState(DWORD timeout_ms, FILTER_STATE* state) override;
  STDMETHODIMP SetSyncSource(IReferenceClock* clock) override;
  STDMETHODIMP GetSyncSource(IReferenceClock** clock) override;
  // IBaseFilter
  STDMETHODIMP EnumPins(IEnumPins** pins) override;
  STDMETHODIMP FindPin(LPCWSTR id, IPin** pin) override;
  STDMETHODIMP QueryFilterInfo(FILTER_INFO* info) override;
  // Keeps the graph and its event sink without a reference: the graph holds this filter, not
  // the other way round.
  STDMETHODIMP JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) override;
  STDMETHODIMP QueryVendorInfo(LPWSTR* info) override;

 protected:
  friend class TSinglePin;

  // One step of a derived filter's QueryInterface: IUnknown, IPersist, IMediaFilter and
  // IBaseFilter.
  bool OfferFilter(REFIID iid, void** out);
  // The filter's one pin, a member of the derived filter.
  virtual TSinglePin& Pin() = 0;

  std::recursive_mutex lock_;
  FILTER_STATE state_ = State_Stopped;
  IFilterGraph* graph_ = nullptr;      // not owning: the graph holds the filter
  IMediaEventSink* events_ = nullptr;  // not owning: part of the graph
  std::wstring name_;
  windows::TComPtr<IReferenceClock> clock_;

 private:
  TRefCount refs_;
  const CLSID clsid_;
};

#pragma GCC diagnostic pop

}  // namespace capture::virtual_camera
