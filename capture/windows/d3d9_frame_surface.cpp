#include "capture/windows/d3d9_frame_surface.h"

#include <algorithm>

#include "capture/windows/shared_d3d9_device.h"

namespace capture::windows {

HRESULT TD3D9FrameSurface::Allocate(IVMRSurfaceAllocatorNotify9& notify, VMR9AllocationInfo& info,
                                    DWORD& count) {
  Release();
  // The helper writes one surface per buffer asked for.
  const DWORD room = std::max<DWORD>(count, 1);
  std::vector<IDirect3DSurface9*> surfaces(room, nullptr);
  const HRESULT hr = notify.AllocateSurfaceHelper(&info, &count, surfaces.data());
  for (DWORD i = 0; i < room; ++i) {
    if (surfaces[i] == nullptr)
      continue;
    auto surface = TComPtr<IDirect3DSurface9>::Attach(surfaces[i]);
    if (SUCCEEDED(hr) && i < count)
      surfaces_.push_back(std::move(surface));
  }
  return hr;
}

void TD3D9FrameSurface::Release() {
  ReleaseReadBack();
  surfaces_.clear();
}

void TD3D9FrameSurface::ReleaseReadBack() {
  FSysMemSurface.Reset();
  FVideoTexture.Reset();
}

IDirect3DSurface9* TD3D9FrameSurface::FrameSurface() const {
  return surfaces_.empty() ? nullptr : surfaces_.front().Get();
}

std::vector<IDirect3DResource9*> TD3D9FrameSurface::Resources() const {
  std::vector<IDirect3DResource9*> resources;
  for (const auto& surface : surfaces_)
    resources.push_back(surface.Get());
  if (FVideoTexture)
    resources.push_back(FVideoTexture.Get());
  if (FSysMemSurface)
    resources.push_back(FSysMemSurface.Get());
  return resources;
}

void TD3D9FrameSurface::SetFrameSurface(TComPtr<IDirect3DSurface9> surface) {
  Release();
  if (surface)
    surfaces_.push_back(std::move(surface));
}

bool TD3D9FrameSurface::HasFrameSurface() {
  return FrameSurface() != nullptr;
}

bool TD3D9FrameSurface::LoadBufferToSystemMemory(TFrameSize target) {
  IDirect3DSurface9* frame = FrameSurface();
  if (!frame)
    return false;
  D3DSURFACE_DESC frame_desc{};
  if (FAILED(frame->GetDesc(&frame_desc)))
    return false;
  IDirect3DDevice9* device = GetSharedDevice();
  if (!device)
    return false;
  const UINT width = target == TFrameSize{} ? frame_desc.Width : static_cast<UINT>(target.X);
  const UINT height = target == TFrameSize{} ? frame_desc.Height : static_cast<UINT>(target.Y);
  if (width == 0 || height == 0)
    return false;

  // Made anew whenever the target size changes; reused while it stays. (Comparing with the
  // frame's size instead would keep a texture of an earlier, scaled size once the frame's own
  // size is asked for again, and every later read-back would fail.)
  D3DSURFACE_DESC texture_desc{};
  if (!FVideoTexture || FAILED(FVideoTexture->GetLevelDesc(0, &texture_desc)) ||
      texture_desc.Width != width || texture_desc.Height != height || !FSysMemSurface) {
    ReleaseReadBack();
    if (FAILED(device->CreateTexture(width, height, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8,
                                     D3DPOOL_DEFAULT, FVideoTexture.Put(), nullptr)))
      return false;
    if (FAILED(device->CreateOffscreenPlainSurface(
            width, height, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, FSysMemSurface.Put(), nullptr))) {
      FVideoTexture.Reset();
      return false;
    }
  }
  TComPtr<IDirect3DSurface9> level;
  if (FAILED(FVideoTexture->GetSurfaceLevel(0, level.Put())))
    return false;
  const RECT rect{0, 0, static_cast<LONG>(width), static_cast<LONG>(height)};
  // One step converts the frame's format to A8R8G8B8 and scales it to the target size.
  if (FAILED(device->StretchRect(frame, nullptr, level.Get(), &rect, D3DTEXF_LINEAR)))
    return false;
  return SUCCEEDED(device->GetRenderTargetData(level.Get(), FSysMemSurface.Get()));
}

bool TD3D9FrameSurface::GetSourceSize(TFrameSize& size) {
  D3DSURFACE_DESC desc{};
  if (FVideoTexture) {
    if (FAILED(FVideoTexture->GetLevelDesc(0, &desc)))
      return false;
  } else if (IDirect3DSurface9* frame = FrameSurface()) {
    if (FAILED(frame->GetDesc(&desc)))
      return false;
  } else {
    return false;
  }
  size = {static_cast<std::int32_t>(desc.Width), static_cast<std::int32_t>(desc.Height)};
  return true;
}

bool TD3D9FrameSurface::LockSystemMemory(TLockedFrame& locked) {
  if (!FSysMemSurface)
    return false;
  D3DSURFACE_DESC desc{};
  if (FAILED(FSysMemSurface->GetDesc(&desc)))
    return false;
  D3DLOCKED_RECT rect{};
  if (FAILED(FSysMemSurface->LockRect(&rect, nullptr, D3DLOCK_READONLY)))
    return false;
  locked.Data = static_cast<const std::uint8_t*>(rect.pBits);
  locked.Pitch = rect.Pitch;
  locked.Width = static_cast<std::int32_t>(desc.Width);
  locked.Height = static_cast<std::int32_t>(desc.Height);
  return true;
}

void TD3D9FrameSurface::UnlockSystemMemory() {
  if (FSysMemSurface)
    FSysMemSurface->UnlockRect();
}

}  // namespace capture::windows
