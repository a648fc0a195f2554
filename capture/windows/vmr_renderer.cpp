#include "capture/windows/vmr_renderer.h"

#include <mutex>

#include "capture/windows/shared_d3d9_device.h"

namespace capture::windows {

namespace {

// Class context "in-process server or handler".
constexpr DWORD kInprocContext = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER;

}  // namespace

TVMRRenderer::TVMRRenderer(IDirectShowApi& api) : api_(api) {}

TVMRRenderer::~TVMRRenderer() {
  {
    std::lock_guard lock(grabber_.SurfaceLock());
    frames_.ReleaseReadBack();
  }
  // Normally the last references to the renderer: it ends here, while this object is still
  // whole, and may call TerminateDevice on the way (which takes the surface lock).
  FSurfaceAllocatorNotify.Reset();
  FBaseFilter.Reset();
  FVMRFilterConfig.Reset();
}

bool TVMRRenderer::AddToGraph(IGraphBuilder& graph) {
  last_error_ = api_.CoCreateInstance(CLSID_VideoMixingRenderer9, kInprocContext, IID_IBaseFilter,
                                      FBaseFilter.PutVoid());
  if (SUCCEEDED(last_error_)) {
    FVMRFilterConfig = FBaseFilter.As<IVMRFilterConfig9>(IID_IVMRFilterConfig9);
    last_error_ = FVMRFilterConfig
                      ? api_.SetRenderingMode(*FVMRFilterConfig.Get(), VMR9Mode_Renderless)
                      : E_NOINTERFACE;
  }
  if (SUCCEEDED(last_error_)) {
    FSurfaceAllocatorNotify =
        FBaseFilter.As<IVMRSurfaceAllocatorNotify9>(IID_IVMRSurfaceAllocatorNotify9);
    last_error_ = FSurfaceAllocatorNotify
                      ? api_.AdviseSurfaceAllocator(*FSurfaceAllocatorNotify.Get(),
                                                    reinterpret_cast<DWORD_PTR>(this),
                                                    static_cast<IVMRSurfaceAllocator9*>(this))
                      : E_NOINTERFACE;
  }
  if (SUCCEEDED(last_error_)) {
    AdviseNotify(FSurfaceAllocatorNotify.Get());  // the renderer does not call it itself
    last_error_ = api_.AddFilter(graph, *FBaseFilter.Get(), L"Video Mixing Renderer9");
    if (SUCCEEDED(last_error_))
      return true;
  }
  FSurfaceAllocatorNotify.Reset();
  FVMRFilterConfig.Reset();
  FBaseFilter.Reset();
  return false;
}

STDMETHODIMP TVMRRenderer::QueryInterface(REFIID iid, void** out) {
  if (!out)
    return E_POINTER;
  if (iid == IID_IUnknown || iid == IID_IVMRSurfaceAllocator9) {
    *out = static_cast<IVMRSurfaceAllocator9*>(this);
  } else if (iid == IID_IVMRImagePresenter9) {
    *out = static_cast<IVMRImagePresenter9*>(this);
  } else {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  return S_OK;
}

STDMETHODIMP_(ULONG) TVMRRenderer::AddRef() {
  return static_cast<ULONG>(-1);
}
STDMETHODIMP_(ULONG) TVMRRenderer::Release() {
  return static_cast<ULONG>(-1);
}

STDMETHODIMP TVMRRenderer::InitializeDevice(DWORD_PTR, VMR9AllocationInfo* info, DWORD* count) {
  if (!GetSharedDevice())
    return E_NOTIMPL;
  if (!info || !count)
    return E_POINTER;
  if (!FSurfaceAllocatorNotify)
    return E_UNEXPECTED;
  std::lock_guard lock(grabber_.SurfaceLock());
  return frames_.Allocate(*FSurfaceAllocatorNotify.Get(), *info, *count);
}

STDMETHODIMP TVMRRenderer::TerminateDevice(DWORD_PTR) {
  std::lock_guard lock(grabber_.SurfaceLock());
  frames_.Release();
  return S_OK;
}

STDMETHODIMP TVMRRenderer::GetSurface(DWORD_PTR, DWORD, DWORD, IDirect3DSurface9** surface) {
  if (!surface)
    return E_POINTER;
  *surface = nullptr;
  std::lock_guard lock(grabber_.SurfaceLock());
  // Every buffer index gets the first surface: the one the grabber reads back.
  IDirect3DSurface9* frame = frames_.FrameSurface();
  if (!frame)
    return E_FAIL;
  frame->AddRef();
  *surface = frame;
  return S_OK;
}

STDMETHODIMP TVMRRenderer::AdviseNotify(IVMRSurfaceAllocatorNotify9* notify) {
  IDirect3DDevice9* device = GetSharedDevice();
  if (!device)
    return E_NOTIMPL;
  if (!notify)
    return E_POINTER;
  return notify->SetD3DDevice(device, GetDirect3D9Obj()->GetAdapterMonitor(D3DADAPTER_DEFAULT));
}

STDMETHODIMP TVMRRenderer::StartPresenting(DWORD_PTR) {
  grabber_.StartPresenting();
  return S_OK;
}

STDMETHODIMP TVMRRenderer::StopPresenting(DWORD_PTR) {
  grabber_.StopPresenting();
  return S_OK;
}

STDMETHODIMP TVMRRenderer::PresentImage(DWORD_PTR, VMR9PresentationInfo* info) {
  presented_.fetch_add(1);
  grabber_.PresentImage(info ? info->rtStart : 0);
  return S_OK;
}

}  // namespace capture::windows
