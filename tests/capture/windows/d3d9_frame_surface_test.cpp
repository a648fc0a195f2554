// The grabber's Direct3D 9 part on the process-wide device under Wine's Direct3D: the device's
// parameters, and frames read back from RGB, YUY2 and NV12 surfaces at their own and at other
// sizes, into a copy of its own or straight into a bitmap's rows.
#include "capture/windows/d3d9_frame_surface.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "capture/windows/shared_d3d9_device.h"
#include "capture/windows/virtual_camera/virtual_camera_pattern.h"

namespace capture {
namespace {

using namespace capture::virtual_camera;
using windows::GetDirect3D9Obj;
using windows::GetSharedDevice;
using windows::TComPtr;
using windows::TD3D9FrameSurface;

TEST(SharedD3D9DeviceTest, MadeOnceMultithreadedWithATwoByTwoWindowedBackBuffer) {
  IDirect3DDevice9* device = GetSharedDevice();
  ASSERT_NE(nullptr, device);
  EXPECT_EQ(device, GetSharedDevice());
  EXPECT_EQ(GetDirect3D9Obj(), GetDirect3D9Obj());

  D3DDEVICE_CREATION_PARAMETERS creation{};
  ASSERT_EQ(S_OK, device->GetCreationParameters(&creation));
  EXPECT_EQ(0u, creation.AdapterOrdinal);
  EXPECT_EQ(D3DDEVTYPE_HAL, creation.DeviceType);
  const DWORD both = D3DCREATE_MULTITHREADED | D3DCREATE_FPU_PRESERVE;
  EXPECT_EQ(both, creation.BehaviorFlags & both);
  D3DCAPS9 caps{};
  ASSERT_EQ(S_OK, GetDirect3D9Obj()->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps));
  const DWORD processing = (caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT) != 0
                               ? D3DCREATE_HARDWARE_VERTEXPROCESSING
                               : D3DCREATE_SOFTWARE_VERTEXPROCESSING;
  EXPECT_EQ(processing, creation.BehaviorFlags & processing);

  TComPtr<IDirect3DSwapChain9> chain;
  ASSERT_EQ(S_OK, device->GetSwapChain(0, chain.Put()));
  D3DPRESENT_PARAMETERS params{};
  ASSERT_EQ(S_OK, chain->GetPresentParameters(&params));
  D3DDISPLAYMODE mode{};
  ASSERT_EQ(S_OK, GetDirect3D9Obj()->GetAdapterDisplayMode(0, &mode));
  EXPECT_EQ(2u, params.BackBufferWidth);
  EXPECT_EQ(2u, params.BackBufferHeight);
  EXPECT_EQ(mode.Format, params.BackBufferFormat);
  EXPECT_TRUE(params.Windowed);
  EXPECT_EQ(D3DSWAPEFFECT_DISCARD, params.SwapEffect);
  EXPECT_FALSE(params.EnableAutoDepthStencil);
  EXPECT_EQ(D3DPRESENT_INTERVAL_IMMEDIATE, params.PresentationInterval);
}

const char* Name(TPatternFormat format) {
  return format == TPatternFormat::RGB32  ? "RGB32"
         : format == TPatternFormat::NV12 ? "NV12"
                                          : "YUY2";
}

// A frame surface on the shared device holding frame 5 of the pattern.
TComPtr<IDirect3DSurface9> PatternSurface(TPatternFormat format, int width, int height) {
  TComPtr<IDirect3DSurface9> surface;
  const D3DFORMAT d3d_format = format == TPatternFormat::RGB32 ? D3DFMT_X8R8G8B8
                               : format == TPatternFormat::NV12
                                   ? D3DFORMAT(MAKEFOURCC('N', 'V', '1', '2'))
                                   : D3DFMT_YUY2;
  if (FAILED(GetSharedDevice()->CreateOffscreenPlainSurface(
          width, height, d3d_format, D3DPOOL_DEFAULT, surface.Put(), nullptr)))
    return {};
  D3DLOCKED_RECT locked{};
  if (FAILED(surface->LockRect(&locked, nullptr, 0)))
    return {};
  for (int y = 0; y < height; ++y) {
    auto* row = static_cast<std::uint8_t*>(locked.pBits) + y * locked.Pitch;
    // NV12: the chroma plane's rows follow the luma plane's, one for every two luma rows.
    auto* chroma = static_cast<std::uint8_t*>(locked.pBits) + (height + y / 2) * locked.Pitch;
    for (int x = 0; x < width; x += 2) {
      const TRgb c = PatternRgb(width, height, 5, x, y);
      if (format == TPatternFormat::NV12) {
        const TYuv v = YuvFromRgb(c);
        row[x] = row[x + 1] = v.y;
        chroma[x] = v.u;
        chroma[x + 1] = v.v;
      } else if (format == TPatternFormat::RGB32) {
        const std::uint8_t pixel[8] = {c.b, c.g, c.r, 0, c.b, c.g, c.r, 0};
        std::memcpy(row + x * 4, pixel, 8);
      } else {
        const TYuv v = YuvFromRgb(c);
        const std::uint8_t pair[4] = {v.y, v.u, v.y, v.v};
        std::memcpy(row + x * 2, pair, 4);
      }
    }
  }
  surface->UnlockRect();
  return surface;
}

// Pixels of the locked copy that differ from the pattern (sampled where they lie) by more than
// the format allows.
long BadPixels(const TLockedFrame& frame, TPatternFormat format, int width, int height) {
  const int tolerance = format == TPatternFormat::RGB32 ? 0 : kYuvTolerance;
  long bad = 0;
  for (int y = 0; y < frame.Height; ++y) {
    for (int x = 0; x < frame.Width; ++x) {
      const int source_x = x * width / frame.Width;
      const int source_y = y * height / frame.Height;
      if (ChromaBlended(format, width, height, 5, source_x, source_y))
        continue;
      std::uint32_t actual;
      std::memcpy(&actual, frame.Data + y * frame.Pitch + x * 4, 4);
      const std::uint32_t expected = ExpectedBgra(format, width, height, 5, source_x, source_y);
      for (int shift = 0; shift < 24; shift += 8) {
        if (std::abs(static_cast<int>((actual >> shift) & 0xFF) -
                     static_cast<int>((expected >> shift) & 0xFF)) > tolerance) {
          ++bad;
          break;
        }
      }
    }
  }
  return bad;
}

TEST(D3D9FrameSurfaceTest, WithoutAFrameSurfaceNothingIsReadBack) {
  TD3D9FrameSurface surface;
  TFrameSize size;
  TLockedFrame locked;
  EXPECT_FALSE(surface.HasFrameSurface());
  EXPECT_FALSE(surface.LoadBufferToSystemMemory({}));
  EXPECT_FALSE(surface.GetSourceSize(size));
  EXPECT_FALSE(surface.LockSystemMemory(locked));
}

TEST(D3D9FrameSurfaceTest, ReadBackConvertsAndScalesAndReturnsToTheFramesOwnSize) {
  constexpr int kWidth = 320, kHeight = 240;
  for (const TPatternFormat format :
       {TPatternFormat::RGB32, TPatternFormat::YUY2, TPatternFormat::NV12}) {
    SCOPED_TRACE(Name(format));
    TD3D9FrameSurface surface;
    auto frame = PatternSurface(format, kWidth, kHeight);
    ASSERT_TRUE(frame);
    surface.SetFrameSurface(frame);
    TFrameSize size;
    ASSERT_TRUE(surface.GetSourceSize(size));
    EXPECT_EQ((TFrameSize{kWidth, kHeight}), size) << "the frame surface's size before a read-back";

    // Own size, half size, then own size again (the texture is remade for the new size).
    const TFrameSize targets[] = {{}, {kWidth / 2, kHeight / 2}, {}, {kWidth, kHeight}};
    for (const TFrameSize& target : targets) {
      SCOPED_TRACE(target.X);
      ASSERT_TRUE(surface.LoadBufferToSystemMemory(target));
      const TFrameSize expected = target == TFrameSize{} ? TFrameSize{kWidth, kHeight} : target;
      ASSERT_TRUE(surface.GetSourceSize(size));
      EXPECT_EQ(expected, size);
      TLockedFrame locked;
      ASSERT_TRUE(surface.LockSystemMemory(locked));
      EXPECT_EQ(expected.X, locked.Width);
      EXPECT_EQ(expected.Y, locked.Height);
      EXPECT_GE(locked.Pitch, locked.Width * 4);
      EXPECT_TRUE(locked.Opaque);
      EXPECT_EQ(0, BadPixels(locked, format, kWidth, kHeight));
      surface.UnlockSystemMemory();
    }
    surface.Release();
    EXPECT_FALSE(surface.HasFrameSurface());
    TLockedFrame locked;
    EXPECT_FALSE(surface.LockSystemMemory(locked));
  }
}

// Alpha bytes that are not 255.
long SeeThrough(const TLockedFrame& frame) {
  long count = 0;
  for (int y = 0; y < frame.Height; ++y) {
    for (int x = 0; x < frame.Width; ++x)
      count += frame.Data[y * frame.Pitch + x * 4 + 3] != 0xFF;
  }
  return count;
}

TEST(D3D9FrameSurfaceTest, FrameIsReadBackStraightIntoGapFreeRowsAndCopiedIntoOthersOpaque) {
  constexpr int kWidth = 320, kHeight = 240;
  constexpr std::uint8_t kGapByte = 0x5A;
  for (const TPatternFormat format :
       {TPatternFormat::RGB32, TPatternFormat::YUY2, TPatternFormat::NV12}) {
    SCOPED_TRACE(Name(format));
    TD3D9FrameSurface surface;
    std::vector<std::uint8_t> rows(kWidth * kHeight * 4, 0);
    EXPECT_FALSE(surface.CanWriteFrame({kWidth, kHeight})) << "no frame converted yet";
    EXPECT_FALSE(surface.WriteFrame(rows.data(), kWidth * 4, {kWidth, kHeight}));
    auto frame = PatternSurface(format, kWidth, kHeight);
    ASSERT_TRUE(frame);
    surface.SetFrameSurface(frame);

    // The frame's own size, half of it, then the own size again; each into rows without gaps
    // (the read-back's own memory) and into rows with a gap after each (copied).
    const TFrameSize targets[] = {{kWidth, kHeight}, {kWidth / 2, kHeight / 2}, {kWidth, kHeight}};
    for (const TFrameSize& target : targets) {
      SCOPED_TRACE(target.X);
      ASSERT_TRUE(surface.LoadBufferToSystemMemory(target));
      EXPECT_TRUE(surface.CanWriteFrame(target));
      EXPECT_FALSE(surface.CanWriteFrame({target.X - 2, target.Y})) << "another size";
      for (const int gap : {0, 16}) {
        SCOPED_TRACE(gap);
        const int pitch = target.X * 4 + gap;
        rows.assign(static_cast<std::size_t>(pitch) * target.Y, kGapByte);
        ASSERT_TRUE(surface.WriteFrame(rows.data(), pitch, target));
        EXPECT_EQ(gap == 0, surface.WroteIntoRows());
        const TLockedFrame written{rows.data(), pitch, target.X, target.Y, true};
        EXPECT_EQ(0, SeeThrough(written));
        EXPECT_EQ(0, BadPixels(written, format, kWidth, kHeight));
        long gap_bytes_changed = 0;
        for (int y = 0; y < target.Y; ++y) {
          for (int i = target.X * 4; i < pitch; ++i)
            gap_bytes_changed += rows[y * pitch + i] != kGapByte;
        }
        EXPECT_EQ(0, gap_bytes_changed);
      }
    }
  }
}

// The renderer's allocation helper, standing in for the renderer: makes one plain surface per
// buffer asked for and keeps a reference to each, so the test sees who else holds them.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
class TAllocatingNotify final : public IVMRSurfaceAllocatorNotify9 {
 public:
  STDMETHODIMP QueryInterface(REFIID, void** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP AdviseSurfaceAllocator(DWORD_PTR, IVMRSurfaceAllocator9*) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP SetD3DDevice(IDirect3DDevice9*, HMONITOR) override { return E_NOTIMPL; }
  STDMETHODIMP ChangeD3DDevice(IDirect3DDevice9*, HMONITOR) override { return E_NOTIMPL; }
  STDMETHODIMP AllocateSurfaceHelper(VMR9AllocationInfo* info, DWORD* count,
                                     IDirect3DSurface9** surfaces) override {
    for (DWORD i = 0; i < *count; ++i) {
      TComPtr<IDirect3DSurface9> surface;
      if (FAILED(GetSharedDevice()->CreateOffscreenPlainSurface(info->dwWidth, info->dwHeight,
                                                                info->Format, D3DPOOL_DEFAULT,
                                                                surface.Put(), nullptr)))
        return E_FAIL;
      made.push_back(surface);
      surfaces[i] = surface.Copy();
    }
    return S_OK;
  }
  STDMETHODIMP NotifyEvent(LONG, LONG_PTR, LONG_PTR) override { return S_OK; }

  std::vector<TComPtr<IDirect3DSurface9>> made;
};
#pragma GCC diagnostic pop

ULONG References(IUnknown* object) {
  object->AddRef();
  return object->Release();
}

TEST(D3D9FrameSurfaceTest, AllocationTakesEveryBufferAskedForAndUsesTheFirst) {
  TAllocatingNotify notify;
  VMR9AllocationInfo info{};
  info.dwFlags = VMR9AllocFlag_OffscreenSurface;
  info.dwWidth = 64;
  info.dwHeight = 32;
  info.Format = D3DFMT_X8R8G8B8;
  info.Pool = D3DPOOL_DEFAULT;
  DWORD count = 3;
  TD3D9FrameSurface surface;
  ASSERT_EQ(S_OK, surface.Allocate(notify, info, count));
  ASSERT_EQ(3u, notify.made.size());
  EXPECT_EQ(notify.made[0].Get(), surface.FrameSurface());
  for (const auto& made : notify.made)
    EXPECT_EQ(2u, References(made.Get())) << "held by the frame surface too";
  surface.Release();
  for (const auto& made : notify.made)
    EXPECT_EQ(1u, References(made.Get())) << "every buffer given back";
}

TEST(D3D9FrameSurfaceTest, ScalingFiltersLinearly) {
  // Black and white columns: halved with linear filtering each pixel is their mean.
  TComPtr<IDirect3DSurface9> frame;
  ASSERT_EQ(S_OK, GetSharedDevice()->CreateOffscreenPlainSurface(
                      64, 16, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, frame.Put(), nullptr));
  D3DLOCKED_RECT locked{};
  ASSERT_EQ(S_OK, frame->LockRect(&locked, nullptr, 0));
  for (int y = 0; y < 16; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(locked.pBits) +
                                                 y * locked.Pitch);
    for (int x = 0; x < 64; ++x)
      row[x] = (x & 1) != 0 ? 0x00FFFFFFu : 0;
  }
  frame->UnlockRect();
  TD3D9FrameSurface surface;
  surface.SetFrameSurface(frame);
  ASSERT_TRUE(surface.LoadBufferToSystemMemory({32, 8}));
  TLockedFrame copy;
  ASSERT_TRUE(surface.LockSystemMemory(copy));
  long off = 0;
  for (int y = 0; y < copy.Height; ++y) {
    for (int x = 0; x < copy.Width; ++x) {
      const int green = copy.Data[y * copy.Pitch + x * 4 + 1];
      off += std::abs(green - 128) > 1;
    }
  }
  surface.UnlockSystemMemory();
  EXPECT_EQ(0, off);
}

}  // namespace
}  // namespace capture
