#pragma once

// The frame grabber's platform part on Direct3D 9: the frame surface(s) the video mixing
// renderer 9 draws into (allocated through the renderer's helper), a render-target texture of
// the wanted size that one StretchRect converts and scales the frame into, and a
// system-memory surface it is read back into, on the process-wide device.
// Frame-sized buffers: these three, each needed by the platform: the renderer draws only into
// its own surface, StretchRect converts only into a render target, and only a system-memory
// surface can be locked for reading; the copy into the bitmap then sets the alpha that the
// conversion of YUV frames leaves at 0 (the bitmap is the fourth, what the window draws).
//
// Threads: every call is made with the owning grabber's surface lock held (TFrameGrabber::
// SurfaceLock): by the renderer's threads (allocation, release, the read-back of each frame)
// and the main thread (the copy into a bitmap).

#include <d3d9.h>
#include <dshow.h>
// vmr9.h needs d3d9.h and dshow.h first.
#include <vmr9.h>

#include <vector>

#include "capture/grabber/frame_surface.h"
#include "capture/windows/com/com_ptr.h"

namespace capture::windows {

class TD3D9FrameSurface final : public IFrameSurface {
 public:
  TD3D9FrameSurface() = default;
  TD3D9FrameSurface(const TD3D9FrameSurface&) = delete;
  TD3D9FrameSurface& operator=(const TD3D9FrameSurface&) = delete;

  // Asks the renderer's helper for its surfaces, with room for every buffer it asks for; the
  // first becomes the frame surface. Releases the previous ones first.
  HRESULT Allocate(IVMRSurfaceAllocatorNotify9& notify, VMR9AllocationInfo& info, DWORD& count);
  // Releases the texture, the system-memory copy and the frame surfaces.
  void Release();
  // Releases the texture and the system-memory copy only.
  void ReleaseReadBack();
  // The frame surface the renderer draws into; null before allocation. Borrowed.
  IDirect3DSurface9* FrameSurface() const;
  // Every Direct3D resource held now: the frame surfaces, the texture and the system-memory
  // copy, as far as they exist. Borrowed (for tests that watch the resources end).
  std::vector<IDirect3DResource9*> Resources() const;
  // Sets the frame surface directly (a surface the caller made on the shared device).
  void SetFrameSurface(TComPtr<IDirect3DSurface9> surface);

  // IFrameSurface
  bool HasFrameSurface() override;
  bool LoadBufferToSystemMemory(TFrameSize target) override;
  bool GetSourceSize(TFrameSize& size) override;
  bool LockSystemMemory(TLockedFrame& locked) override;
  void UnlockSystemMemory() override;

 private:
  TComPtr<IDirect3DTexture9> FVideoTexture;
  TComPtr<IDirect3DSurface9> FSysMemSurface;
  std::vector<TComPtr<IDirect3DSurface9>> surfaces_;  // [0] is the frame surface
};

}  // namespace capture::windows
