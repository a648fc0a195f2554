#pragma once

// The frame grabber's platform part on Direct3D 9: the frame surface(s) the video mixing
// renderer 9 draws into (allocated through the renderer's helper) and a render-target texture
// of the wanted size that one StretchRect converts and scales the frame into, on the
// process-wide device. The frame is read back from that texture straight into the rows of the
// bitmap it is for (WriteFrame): a system-memory texture made over those rows (the device is
// a Direct3D 9Ex one, which can take memory of the caller's), so that read-back is the one
// copy of the frame.
// Frame-sized buffers: three, each needed: the renderer draws only into its own surface,
// StretchRect converts only into a render target, and the bitmap is what the window draws.
// A system-memory surface of its own (a fourth) is made only where the rows cannot be taken
// (rows with gaps, or a device without that) and for LockSystemMemory.
// Opaque pixels: YUV frames are converted into an X8R8G8B8 texture (whose fourth byte Direct3D
// leaves unspecified; into A8R8G8B8 their conversion writes alpha 0), RGB ones into A8R8G8B8.
// The first frame read back from a new texture is checked whole: when every fourth byte is 255
// (as Wine's Direct3D gives) the device is taken at its word for that texture's later frames;
// otherwise every frame's fourth bytes are set to 255 in place in the rows.
//
// Threads: every call is made with the owning grabber's surface lock held (TFrameGrabber::
// SurfaceLock): by the renderer's threads (allocation, release, the conversion of each frame)
// and the main thread (the read-back into a bitmap).

#include <d3d9.h>
#include <dshow.h>
// vmr9.h needs d3d9.h and dshow.h first.
#include <vmr9.h>

#include <cstdint>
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
  // Releases the textures, the system-memory copy and the frame surfaces.
  void Release();
  // Releases the textures and the system-memory copy only.
  void ReleaseReadBack();
  // The frame surface the renderer draws into; null before allocation. Borrowed.
  IDirect3DSurface9* FrameSurface() const;
  // Every Direct3D resource held now: the frame surfaces, the render-target texture, the
  // system-memory texture over a bitmap's rows and the system-memory copy, as far as they exist.
  // Borrowed (for tests that watch the resources end).
  std::vector<IDirect3DResource9*> Resources() const;
  // Sets the frame surface directly (a surface the caller made on the shared device).
  void SetFrameSurface(TComPtr<IDirect3DSurface9> surface);

  // Whether the last WriteFrame read the frame back with the rows' own memory as the
  // system-memory texture (no copy of its own); for tests.
  bool WroteIntoRows() const { return wrote_into_rows_; }

  // IFrameSurface
  bool HasFrameSurface() override;
  // Converts and scales the current frame into the render-target texture (made anew when the
  // target size changes); the read-back follows in WriteFrame or LockSystemMemory.
  bool LoadBufferToSystemMemory(TFrameSize target) override;
  bool GetSourceSize(TFrameSize& size) override;
  // Reads the texture back into a system-memory surface of its own and locks it.
  bool LockSystemMemory(TLockedFrame& locked) override;
  void UnlockSystemMemory() override;
  // True when the texture holds a converted frame of exactly `size`.
  bool CanWriteFrame(TFrameSize size) override;
  bool WriteFrame(std::uint8_t* rows, std::int32_t pitch, TFrameSize size) override;

 private:
  // What is known of the texture's fourth bytes after a read-back.
  enum class TFourthByte : std::uint8_t { Unchecked, Opaque, Undefined };

  // The system-memory texture whose memory is `rows` (size x 4 bytes a row, no gaps); null
  // when the device cannot make one.
  IDirect3DSurface9* RowsSurface(std::uint8_t* rows, TFrameSize size);
  // Leaves every fourth byte of the rows 255: checks the first frame of a texture whole, then
  // sets them in place unless that check found them 255.
  void MakeOpaque(std::uint8_t* rows, std::int32_t pitch, TFrameSize size);

  TComPtr<IDirect3DTexture9> FVideoTexture;
  TComPtr<IDirect3DSurface9> video_level_;     // FVideoTexture's only level
  D3DFORMAT target_format_ = D3DFMT_X8R8G8B8;  // FVideoTexture's, and that of the read-back
  bool converted_ = false;                     // FVideoTexture holds a converted frame
  TFourthByte fourth_byte_ = TFourthByte::Unchecked;
  TComPtr<IDirect3DTexture9> rows_texture_;  // over a bitmap's rows; see RowsSurface
  TComPtr<IDirect3DSurface9> rows_level_;
  std::uint8_t* rows_memory_ = nullptr;  // not owning: the rows rows_texture_ was made over
  bool rows_refused_ = false;            // the device made no texture over rows: do not ask again
  bool wrote_into_rows_ = false;
  TComPtr<IDirect3DSurface9> FSysMemSurface;
  std::vector<TComPtr<IDirect3DSurface9>> surfaces_;  // [0] is the frame surface
};

}  // namespace capture::windows
