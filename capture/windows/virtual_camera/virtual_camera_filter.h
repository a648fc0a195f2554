#pragma once

// The virtual camera: a live DirectShow source filter with one capture pin that sends the test
// pattern of its instance's format (set from the device's property bag on bind).
//
// Threads: the graph's thread (usually the thread that built the graph) calls the filter and
// the pin; the pin's streaming thread, started on Pause and ended on Stop, fills and delivers
// samples. `lock_` (TSinglePinFilter's) guards the filter's state, graph, clock and
// configuration and the pin's connection; the streaming thread never takes it and works on
// copies handed to it at start.
// The stream's own flags are guarded by `stream_lock_` of the pin.

#include <dshow.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "capture/windows/com/com_ptr.h"
#include "capture/windows/virtual_camera/media_type.h"
#include "capture/windows/virtual_camera/single_pin.h"
#include "capture/windows/virtual_camera/single_pin_filter.h"
#include "capture/windows/virtual_camera/virtual_camera_config.h"
#include "capture/windows/virtual_camera/virtual_camera_status.h"

namespace capture::virtual_camera {

extern const CLSID CLSID_VirtualCamera;

// COM interfaces have no virtual destructor; objects end through Release.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
class TVirtualCameraFilter;

// The filter's output pin. Its reference count is the filter's.
class TVirtualCameraPin final : public TSinglePin, public IKsPropertySet, public IAMStreamConfig {
 public:
  explicit TVirtualCameraPin(TVirtualCameraFilter& filter);
  TVirtualCameraPin(const TVirtualCameraPin&) = delete;
  TVirtualCameraPin& operator=(const TVirtualCameraPin&) = delete;
  ~TVirtualCameraPin() override;

  // IUnknown: IPin, IKsPropertySet and IAMStreamConfig.
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
  STDMETHODIMP_(ULONG) AddRef() override { return TSinglePin::AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return TSinglePin::Release(); }

  // IPin: the output pin's side.
  STDMETHODIMP Connect(IPin* receive_pin, const AM_MEDIA_TYPE* type) override;
  STDMETHODIMP QueryAccept(const AM_MEDIA_TYPE* type) override;
  STDMETHODIMP EnumMediaTypes(IEnumMediaTypes** types) override;

  // IKsPropertySet: answers the pin category (capture) only.
  STDMETHODIMP Set(REFGUID set, DWORD id, void* instance, DWORD instance_size, void* data,
                   DWORD data_size) override;
  STDMETHODIMP Get(REFGUID set, DWORD id, void* instance, DWORD instance_size, void* data,
                   DWORD data_size, DWORD* returned) override;
  STDMETHODIMP QuerySupported(REFGUID set, DWORD id, DWORD* support) override;

  // IAMStreamConfig: one capability, the instance's format.
  STDMETHODIMP SetFormat(AM_MEDIA_TYPE* type) override;
  STDMETHODIMP GetFormat(AM_MEDIA_TYPE** type) override;
  STDMETHODIMP GetNumberOfCapabilities(int* count, int* size) override;
  STDMETHODIMP GetStreamCaps(int index, AM_MEDIA_TYPE** type, BYTE* caps) override;

  // Called by the filter with its lock held.
  HRESULT Active();                     // Stopped -> Paused: commit, start the thread
  void Run(REFERENCE_TIME start_time);  // deliver from stream time 0 = start_time
  void Pause();                         // Running -> Paused: deliver nothing
  void Inactive();                      // -> Stopped: decommit, end the thread
  ULONG Delivered();
  bool WaitDelivered(ULONG samples, DWORD timeout_ms);

 private:
  HRESULT DecideAllocator(IMemInputPin& input);
  void Stream();
  REFERENCE_TIME StreamTime();
  // Waits until the clock reaches `when` (stream time) or the stream is stopped or paused;
  // true when the time came.
  bool WaitUntil(REFERENCE_TIME when, std::unique_lock<std::mutex>& lock);

  // Decommits and drops the allocator and the downstream pin.
  void Disconnected() override;

  TVirtualCameraFilter& camera_;  // not owning: the filter owns the pin

  // Connection, besides the base's (the filter's lock).
  windows::TComPtr<IMemInputPin> input_;
  windows::TComPtr<IMemAllocator> allocator_;

  // Stream (stream_lock_).
  std::mutex stream_lock_;
  std::condition_variable stream_changed_;
  bool stop_ = false;
  bool running_ = false;
  REFERENCE_TIME start_time_ = 0;
  std::thread thread_;
  // Given to the thread at Active, read by it only.
  TVirtualCameraConfig stream_config_;
  windows::TComPtr<IReferenceClock> stream_clock_;
  IMediaEventSink* stream_events_ = nullptr;  // not owning: the graph outlives the stream
  std::int64_t steady_start_ = 0;             // steady-clock base when there is no clock
  ULONG delivered_ = 0;                       // samples accepted downstream since Active
};

class TVirtualCameraFilter final : public TSinglePinFilter,
                                   public IPersistPropertyBag,
                                   public IAMFilterMiscFlags,
                                   public IVirtualCameraStatus {
 public:
  TVirtualCameraFilter();
  TVirtualCameraFilter(const TVirtualCameraFilter&) = delete;
  TVirtualCameraFilter& operator=(const TVirtualCameraFilter&) = delete;
  ~TVirtualCameraFilter() override;

  // IUnknown
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
  STDMETHODIMP_(ULONG) AddRef() override { return TSinglePinFilter::AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return TSinglePinFilter::Release(); }

  // IPersist (also IPersistPropertyBag's base)
  STDMETHODIMP GetClassID(CLSID* clsid) override { return TSinglePinFilter::GetClassID(clsid); }
  // IMediaFilter
  STDMETHODIMP Stop() override;
  STDMETHODIMP Pause() override;
  STDMETHODIMP Run(REFERENCE_TIME start) override;
  // A live source has nothing to show while paused: VFW_S_CANT_CUE then.
  STDMETHODIMP GetState(DWORD timeout_ms, FILTER_STATE* state) override;
  // IPersistPropertyBag: reads the instance's format and fault; a value it cannot read makes
  // the load (and so the device's bind) fail with E_INVALIDARG.
  STDMETHODIMP InitNew() override;
  STDMETHODIMP Load(IPropertyBag* bag, IErrorLog* log) override;
  STDMETHODIMP Save(IPropertyBag* bag, BOOL clear_dirty, BOOL save_all) override;
  // IAMFilterMiscFlags
  STDMETHODIMP_(ULONG) GetMiscFlags() override;
  // IVirtualCameraStatus
  STDMETHODIMP GetDelivered(ULONG* samples) override;
  STDMETHODIMP WaitDelivered(ULONG samples, DWORD timeout_ms) override;

 private:
  friend class TVirtualCameraPin;

  TSinglePin& Pin() override { return pin_; }

  TVirtualCameraConfig config_;  // its format: the one set (SetFormat), else the default
  // Every format offered, the default first (the configuration's format as loaded, then its
  // more_formats).
  std::vector<TVirtualCameraFormat> Offered() const;
  TVirtualCameraFormat default_format_;
  TVirtualCameraPin pin_;
};

#pragma GCC diagnostic pop

}  // namespace capture::virtual_camera
