#pragma once

// The pin of a DirectShow filter of ours with one pin (TSinglePinFilter): its connection,
// identity and direction (IPin). A pin derives from it and adds the connection it takes (Connect
// for an output pin, ReceiveConnection for an input pin), the types it accepts and its streaming
// interfaces.
//
// Threads: the graph's thread calls the pin, streaming threads may too; the filter's lock
// guards the connection (`connected_`, `type_`).

#include <dshow.h>

#include "capture/windows/com/com_ptr.h"
#include "capture/windows/virtual_camera/media_type.h"

namespace capture::virtual_camera {

class TSinglePinFilter;

// COM interfaces have no virtual destructor; objects end through Release.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

// The one pin; its reference count is its filter's, which owns it.
class TSinglePin : public IPin {
 public:
  TSinglePin(TSinglePinFilter& filter, PIN_DIRECTION direction, const wchar_t* name);
  TSinglePin(const TSinglePin&) = delete;
  TSinglePin& operator=(const TSinglePin&) = delete;
  virtual ~TSinglePin() = default;

  // IUnknown: IPin; a derived pin offers its other interfaces after OfferPin.
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;

  // IPin. Connect and ReceiveConnection answer E_UNEXPECTED (the pin overrides the one of its
  // direction). Disconnect, while stopped, drops the connection after Disconnected.
  STDMETHODIMP Connect(IPin* receive_pin, const AM_MEDIA_TYPE* type) override;
  STDMETHODIMP ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) override;
  STDMETHODIMP Disconnect() override;
  STDMETHODIMP ConnectedTo(IPin** pin) override;
  STDMETHODIMP ConnectionMediaType(AM_MEDIA_TYPE* type) override;
  STDMETHODIMP QueryPinInfo(PIN_INFO* info) override;
  STDMETHODIMP QueryDirection(PIN_DIRECTION* direction) override;
  STDMETHODIMP QueryId(LPWSTR* id) override;
  STDMETHODIMP QueryInternalConnections(IPin** pins, ULONG* count) override;
  // Accepted by an input pin; an output pin has no stream coming in.
  STDMETHODIMP EndOfStream() override;
  STDMETHODIMP BeginFlush() override;
  STDMETHODIMP EndFlush() override;
  STDMETHODIMP NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

  const wchar_t* Name() const { return name_; }
  // With the filter's lock held.
  bool IsConnected() const { return static_cast<bool>(connected_); }

 protected:
  // One step of a derived pin's QueryInterface: IUnknown and IPin.
  bool OfferPin(REFIID iid, void** out);
  // With the filter's lock held, while stopped, before the connection is dropped: the derived
  // pin gives up what it holds for it (its allocator).
  virtual void Disconnected() {}

  TSinglePinFilter& filter_;  // not owning: the filter owns the pin
  // The connection (the filter's lock).
  windows::TComPtr<IPin> connected_;
  TMediaType type_;

 private:
  const PIN_DIRECTION direction_;
  const wchar_t* const name_;  // a literal
};

#pragma GCC diagnostic pop

// An output pin's allocator for the downstream pin `input`: the downstream pin's own when it
// takes at least `buffers` buffers of `bytes` (or what it asks for, if more), else a memory
// allocator of ours; notified to `input`. On success `allocator` holds it and `granted` the
// buffer count it gave; on failure neither is changed.
HRESULT DecideOutputAllocator(IMemInputPin& input, long buffers, long bytes,
                              windows::TComPtr<IMemAllocator>& allocator, long& granted);

}  // namespace capture::virtual_camera
