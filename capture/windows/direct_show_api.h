#pragma once

// The COM and DirectShow calls of the Windows capture back end, behind one narrow interface so
// that a test can make any step of enumerating, starting or stopping fail (a small fake derives
// from the system's and overrides one call). Each method forwards to the COM method or
// function of the same name. Main thread (the graph's apartment) only.

#include <d3d9.h>
#include <dshow.h>
// vmr9.h needs d3d9.h and dshow.h first.
#include <vmr9.h>

namespace capture::windows {

class IDirectShowApi {
 public:
  virtual ~IDirectShowApi() = default;

  // CoCreateInstance without an outer object.
  virtual HRESULT CoCreateInstance(REFCLSID clsid, DWORD context, REFIID iid, void** out) = 0;

  // Enumeration and the device's moniker.
  virtual HRESULT CreateClassEnumerator(ICreateDevEnum& enumerator, REFCLSID category,
                                        IEnumMoniker** out) = 0;
  virtual HRESULT Next(IEnumMoniker& monikers, IMoniker** out) = 0;
  virtual HRESULT BindToObject(IMoniker& moniker, REFIID iid, void** out) = 0;
  virtual HRESULT BindToStorage(IMoniker& moniker, REFIID iid, void** out) = 0;

  // Building, running and stopping a graph.
  virtual HRESULT SetFiltergraph(ICaptureGraphBuilder2& builder, IGraphBuilder* graph) = 0;
  virtual HRESULT QueryMediaControl(IGraphBuilder& graph, IMediaControl** out) = 0;
  virtual HRESULT AddFilter(IGraphBuilder& graph, IBaseFilter& filter, const wchar_t* name) = 0;
  // `category` and `media_type` may be null (any pin); `intermediate` (may be null) is a
  // filter of the graph to connect between source and renderer.
  virtual HRESULT RenderStream(ICaptureGraphBuilder2& builder, const GUID* category,
                               const GUID* media_type, IBaseFilter& source,
                               IBaseFilter* intermediate, IBaseFilter* renderer) = 0;
  virtual HRESULT Run(IMediaControl& control) = 0;
  virtual HRESULT GetState(IMediaControl& control, LONG timeout_ms, OAFilterState* state) = 0;
  virtual HRESULT Stop(IMediaControl& control) = 0;

  // Setting the video mixing renderer 9 up for a grabber of ours.
  virtual HRESULT SetRenderingMode(IVMRFilterConfig9& config, DWORD mode) = 0;
  virtual HRESULT AdviseSurfaceAllocator(IVMRSurfaceAllocatorNotify9& notify, DWORD_PTR id,
                                         IVMRSurfaceAllocator9* allocator) = 0;

  // The camera's formats: the stream configuration of its first output pin that has one (the
  // filter's EnumPins, each pin's direction and IAMStreamConfig; E_NOINTERFACE when none), its
  // capabilities, and the format set before the pin is connected.
  virtual HRESULT FindStreamConfig(IBaseFilter& filter, IAMStreamConfig** out) = 0;
  virtual HRESULT GetNumberOfCapabilities(IAMStreamConfig& config, int* count, int* size) = 0;
  virtual HRESULT GetStreamCaps(IAMStreamConfig& config, int index, AM_MEDIA_TYPE** type,
                                BYTE* caps) = 0;
  virtual HRESULT SetFormat(IAMStreamConfig& config, AM_MEDIA_TYPE* type) = 0;
  virtual HRESULT GetFormat(IAMStreamConfig& config, AM_MEDIA_TYPE** type) = 0;
};

// Forwards every call to the system. Derive from it to fail a chosen call.
class TSystemDirectShowApi : public IDirectShowApi {
 public:
  HRESULT CoCreateInstance(REFCLSID clsid, DWORD context, REFIID iid, void** out) override;
  HRESULT CreateClassEnumerator(ICreateDevEnum& enumerator, REFCLSID category,
                                IEnumMoniker** out) override;
  HRESULT Next(IEnumMoniker& monikers, IMoniker** out) override;
  HRESULT BindToObject(IMoniker& moniker, REFIID iid, void** out) override;
  HRESULT BindToStorage(IMoniker& moniker, REFIID iid, void** out) override;
  HRESULT SetFiltergraph(ICaptureGraphBuilder2& builder, IGraphBuilder* graph) override;
  HRESULT QueryMediaControl(IGraphBuilder& graph, IMediaControl** out) override;
  HRESULT AddFilter(IGraphBuilder& graph, IBaseFilter& filter, const wchar_t* name) override;
  HRESULT RenderStream(ICaptureGraphBuilder2& builder, const GUID* category, const GUID* media_type,
                       IBaseFilter& source, IBaseFilter* intermediate,
                       IBaseFilter* renderer) override;
  HRESULT Run(IMediaControl& control) override;
  HRESULT GetState(IMediaControl& control, LONG timeout_ms, OAFilterState* state) override;
  HRESULT Stop(IMediaControl& control) override;
  HRESULT SetRenderingMode(IVMRFilterConfig9& config, DWORD mode) override;
  HRESULT AdviseSurfaceAllocator(IVMRSurfaceAllocatorNotify9& notify, DWORD_PTR id,
                                 IVMRSurfaceAllocator9* allocator) override;
  HRESULT FindStreamConfig(IBaseFilter& filter, IAMStreamConfig** out) override;
  HRESULT GetNumberOfCapabilities(IAMStreamConfig& config, int* count, int* size) override;
  HRESULT GetStreamCaps(IAMStreamConfig& config, int index, AM_MEDIA_TYPE** type,
                        BYTE* caps) override;
  HRESULT SetFormat(IAMStreamConfig& config, AM_MEDIA_TYPE* type) override;
  HRESULT GetFormat(IAMStreamConfig& config, AM_MEDIA_TYPE** type) override;
};

// The process's system seam; lives for the whole process.
IDirectShowApi& SystemDirectShowApi();

// How long a start waits for its graph to reach the running state: as long as the Linux back
// end waits for its first frame.
constexpr LONG kRunningStateWaitMs = 5000;
// A graph still in transition once that wait is over.
constexpr HRESULT kRunTimedOut = static_cast<HRESULT>(0x800705B4);  // ERROR_TIMEOUT

// Runs a built graph: Run, then the graph's state, waited for up to kRunningStateWaitMs, since
// Run may return before the graph runs (S_FALSE) and a source that fails while the graph
// starts may leave Run's result untouched (some graph managers report only the renderers'
// results there). S_OK once the graph runs; otherwise the first failure, kRunTimedOut when it
// was still in transition, or VFW_E_NOT_RUNNING when it settled in another state (paused).
HRESULT RunGraph(IDirectShowApi& api, IMediaControl& control);

}  // namespace capture::windows
