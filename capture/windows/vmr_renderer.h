#pragma once

// The frame grabber of one start of a Windows camera: the video mixing renderer 9 of the start's
// graph, in renderless mode, with this object as its surface allocator and image presenter.
// Every presented frame is read back on Direct3D 9 (TD3D9FrameSurface) and handed over to the
// main thread by the portable grabber logic (TFrameGrabber).
//
// Ownership: the device creates and destroys it; its AddRef and Release do nothing, so the
// renderer's references neither keep it alive nor end it. The device destroys it only after
// the graph has been stopped and released.
// Threads: made, joined to the graph, stopped and destroyed on the main thread; the renderer's
// threads call the allocator and presenter methods. The grabber's surface lock guards the
// Direct3D objects; the renderer interfaces below are set on the main thread before the graph
// runs and released in the destructor.

#include <d3d9.h>
#include <dshow.h>
// vmr9.h needs d3d9.h and dshow.h first.
#include <vmr9.h>

#include <atomic>
#include <cstdint>

#include "capture/grabber/frame_grabber.h"
#include "capture/windows/com/com_ptr.h"
#include "capture/windows/d3d9_frame_surface.h"
#include "capture/windows/direct_show_api.h"

namespace imaging {
class TBitmap;
}

namespace capture::windows {

// COM interfaces have no virtual destructor; this object ends through its owner.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
class TVMRRenderer final : public IVMRSurfaceAllocator9, public IVMRImagePresenter9 {
 public:
  // `api` is borrowed and outlives the renderer.
  explicit TVMRRenderer(IDirectShowApi& api);
  TVMRRenderer(const TVMRRenderer&) = delete;
  TVMRRenderer& operator=(const TVMRRenderer&) = delete;
  ~TVMRRenderer();

  // Creates the renderer filter, makes it renderless with this object as its allocator and
  // presenter, and adds it to `graph` as "Video Mixing Renderer9". False (and LastError set)
  // when any step fails; the renderer interfaces are released then.
  bool AddToGraph(IGraphBuilder& graph);
  HRESULT LastError() const { return last_error_; }
  // The renderer filter once joined; borrowed.
  IBaseFilter* Filter() const { return FBaseFilter.Get(); }

  TFrameGrabber& Grabber() { return grabber_; }
  // The grabber's Direct3D part; calls on it take Grabber().SurfaceLock(). Borrowed.
  TD3D9FrameSurface& Frames() { return frames_; }
  // Frames the renderer has presented to this grabber so far (any thread).
  std::uint64_t PresentedFrames() const { return presented_.load(); }
  void SetSampleBufferReady(TSampleBufferReadyEvent handler) {
    grabber_.SetSampleBufferReady(std::move(handler));
  }
  void SampleBufferToBitmap(imaging::TBitmap& bitmap, bool set_size) {
    grabber_.SampleBufferToBitmap(bitmap, set_size);
  }

  // IUnknown: the allocator and presenter interfaces; reference counting does nothing.
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;

  // IVMRSurfaceAllocator9
  STDMETHODIMP InitializeDevice(DWORD_PTR id, VMR9AllocationInfo* info, DWORD* count) override;
  STDMETHODIMP TerminateDevice(DWORD_PTR id) override;
  STDMETHODIMP GetSurface(DWORD_PTR id, DWORD index, DWORD flags,
                          IDirect3DSurface9** surface) override;
  STDMETHODIMP AdviseNotify(IVMRSurfaceAllocatorNotify9* notify) override;

  // IVMRImagePresenter9
  STDMETHODIMP StartPresenting(DWORD_PTR id) override;
  STDMETHODIMP StopPresenting(DWORD_PTR id) override;
  STDMETHODIMP PresentImage(DWORD_PTR id, VMR9PresentationInfo* info) override;

 private:
  IDirectShowApi& api_;  // not owning
  TD3D9FrameSurface frames_;
  TFrameGrabber grabber_{frames_};
  TComPtr<IVMRSurfaceAllocatorNotify9> FSurfaceAllocatorNotify;
  TComPtr<IBaseFilter> FBaseFilter;
  TComPtr<IVMRFilterConfig9> FVMRFilterConfig;
  HRESULT last_error_ = S_OK;
  std::atomic<std::uint64_t> presented_{0};
};
#pragma GCC diagnostic pop

}  // namespace capture::windows
