#include "capture/windows/d3d9_frame_surface.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "capture/grabber/move_reset_alpha.h"
#include "capture/windows/shared_d3d9_device.h"

namespace capture::windows {

namespace {

// The render target's format for frames of `frame`'s format. YUV frames (four-character
// formats) go into X8R8G8B8: into A8R8G8B8 their conversion writes alpha 0. RGB frames go into
// A8R8G8B8, which they fill opaque; X8R8G8B8 would serve as well, but under Wine it raised the
// peak memory of a 640x480 RGB32 preview by about 60 MB (measured with the preview benchmark).
D3DFORMAT TargetFormatFor(D3DFORMAT frame) {
  return static_cast<DWORD>(frame) > 0xFFu ? D3DFMT_X8R8G8B8 : D3DFMT_A8R8G8B8;
}

}  // namespace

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
  rows_level_.Reset();
  rows_texture_.Reset();
  rows_memory_ = nullptr;
  video_level_.Reset();
  FVideoTexture.Reset();
  converted_ = false;
  fourth_byte_ = TFourthByte::Unchecked;
  wrote_into_rows_ = false;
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
  if (rows_texture_)
    resources.push_back(rows_texture_.Get());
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
      texture_desc.Width != width || texture_desc.Height != height) {
    ReleaseReadBack();
    target_format_ = TargetFormatFor(frame_desc.Format);
    if (FAILED(device->CreateTexture(width, height, 1, D3DUSAGE_RENDERTARGET, target_format_,
                                     D3DPOOL_DEFAULT, FVideoTexture.Put(), nullptr)))
      return false;
    if (FAILED(FVideoTexture->GetSurfaceLevel(0, video_level_.Put()))) {
      FVideoTexture.Reset();
      return false;
    }
  }
  const RECT rect{0, 0, static_cast<LONG>(width), static_cast<LONG>(height)};
  // One step converts the frame's format to the target's and scales it to the target size. A
  // failed step leaves the texture's last frame in it.
  if (FAILED(device->StretchRect(frame, nullptr, video_level_.Get(), &rect, D3DTEXF_LINEAR)))
    return false;
  converted_ = true;
  return true;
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
  IDirect3DDevice9* device = GetSharedDevice();
  if (!converted_ || !device)
    return false;
  D3DSURFACE_DESC desc{};
  if (FAILED(video_level_->GetDesc(&desc)))
    return false;
  if (!FSysMemSurface &&
      FAILED(device->CreateOffscreenPlainSurface(desc.Width, desc.Height, target_format_,
                                                 D3DPOOL_SYSTEMMEM, FSysMemSurface.Put(), nullptr)))
    return false;
  if (FAILED(device->GetRenderTargetData(video_level_.Get(), FSysMemSurface.Get())))
    return false;
  // Not read-only: the fourth bytes may have to be set in place.
  D3DLOCKED_RECT rect{};
  if (FAILED(FSysMemSurface->LockRect(&rect, nullptr, 0)))
    return false;
  auto* rows = static_cast<std::uint8_t*>(rect.pBits);
  const TFrameSize size{static_cast<std::int32_t>(desc.Width),
                        static_cast<std::int32_t>(desc.Height)};
  MakeOpaque(rows, rect.Pitch, size);
  locked.Data = rows;
  locked.Pitch = rect.Pitch;
  locked.Width = size.X;
  locked.Height = size.Y;
  locked.Opaque = true;
  return true;
}

void TD3D9FrameSurface::UnlockSystemMemory() {
  if (FSysMemSurface)
    FSysMemSurface->UnlockRect();
}

bool TD3D9FrameSurface::CanWriteFrame(TFrameSize size) {
  D3DSURFACE_DESC desc{};
  return converted_ && SUCCEEDED(video_level_->GetDesc(&desc)) &&
         static_cast<std::int32_t>(desc.Width) == size.X &&
         static_cast<std::int32_t>(desc.Height) == size.Y;
}

IDirect3DSurface9* TD3D9FrameSurface::RowsSurface(std::uint8_t* rows, TFrameSize size) {
  if (rows_texture_ && rows_memory_ == rows) {
    D3DSURFACE_DESC desc{};
    if (SUCCEEDED(rows_level_->GetDesc(&desc)) && desc.Format == target_format_ &&
        static_cast<std::int32_t>(desc.Width) == size.X &&
        static_cast<std::int32_t>(desc.Height) == size.Y)
      return rows_level_.Get();
  }
  rows_level_.Reset();
  rows_texture_.Reset();
  rows_memory_ = nullptr;
  IDirect3DDevice9* device = GetSharedDevice();
  if (rows_refused_ || !device)
    return nullptr;
  // A Direct3D 9Ex device takes the memory of a one-level system-memory texture from the
  // shared handle. The texture is kept while the same rows come back (a preview writes into
  // one bitmap; making one costs about 14 ms at 3840x2160 under Wine) and is only ever used
  // while the rows it was made over are the ones mapped for this write.
  HANDLE memory = rows;
  if (FAILED(device->CreateTexture(static_cast<UINT>(size.X), static_cast<UINT>(size.Y), 1, 0,
                                   target_format_, D3DPOOL_SYSTEMMEM, rows_texture_.Put(),
                                   &memory)) ||
      FAILED(rows_texture_->GetSurfaceLevel(0, rows_level_.Put()))) {
    rows_texture_.Reset();
    rows_refused_ = true;
    return nullptr;
  }
  rows_memory_ = rows;
  return rows_level_.Get();
}

bool TD3D9FrameSurface::WriteFrame(std::uint8_t* rows, std::int32_t pitch, TFrameSize size) {
  wrote_into_rows_ = false;
  IDirect3DDevice9* device = GetSharedDevice();
  if (!rows || !device || !CanWriteFrame(size))
    return false;
  const auto row_bytes = static_cast<std::size_t>(size.X) * 4;
  IDirect3DSurface9* target =
      static_cast<std::size_t>(pitch) == row_bytes ? RowsSurface(rows, size) : nullptr;
  if (target) {
    if (FAILED(device->GetRenderTargetData(video_level_.Get(), target)))
      return false;
    // The lock waits until the read-back has reached the memory (a device may finish it
    // later); where the device kept memory of its own after all, the rows are copied from it.
    D3DLOCKED_RECT rect{};
    if (FAILED(target->LockRect(&rect, nullptr, D3DLOCK_READONLY)))
      return false;
    const auto* from = static_cast<const std::uint8_t*>(rect.pBits);
    wrote_into_rows_ = from == rows;
    if (!wrote_into_rows_) {
      for (std::int32_t y = 0; y < size.Y; ++y)
        std::memcpy(rows + static_cast<std::ptrdiff_t>(y) * pitch,
                    from + static_cast<std::ptrdiff_t>(y) * rect.Pitch, row_bytes);
    }
    target->UnlockRect();
    MakeOpaque(rows, pitch, size);
    return true;
  }
  TLockedFrame locked;
  if (!LockSystemMemory(locked))
    return false;
  for (std::int32_t y = 0; y < size.Y; ++y)
    std::memcpy(rows + static_cast<std::ptrdiff_t>(y) * pitch,
                locked.Data + static_cast<std::ptrdiff_t>(y) * locked.Pitch, row_bytes);
  UnlockSystemMemory();
  return true;
}

void TD3D9FrameSurface::MakeOpaque(std::uint8_t* rows, std::int32_t pitch, TFrameSize size) {
  if (fourth_byte_ == TFourthByte::Unchecked) {
    fourth_byte_ = TFourthByte::Opaque;
    for (std::int32_t y = 0; y < size.Y && fourth_byte_ == TFourthByte::Opaque; ++y) {
      const std::uint8_t* row = rows + static_cast<std::ptrdiff_t>(y) * pitch;
      for (std::int32_t x = 0; x < size.X; ++x) {
        if (row[x * 4 + 3] != 0xFF) {
          fourth_byte_ = TFourthByte::Undefined;
          break;
        }
      }
    }
  }
  if (fourth_byte_ == TFourthByte::Opaque)
    return;
  for (std::int32_t y = 0; y < size.Y; ++y) {
    std::uint8_t* row = rows + static_cast<std::ptrdiff_t>(y) * pitch;
    MoveResetAlpha(row, row, size.X);
  }
}

}  // namespace capture::windows
