#include "capture/windows/shared_d3d9_device.h"

#include <mutex>

#include "runtime/windows/system_library.h"

namespace capture::windows {

namespace {

constexpr UINT kSdkVersion = 0x80000020;

// Made once and never released: the object lives until the process ends. A Direct3D 9Ex one
// where the system has it (its devices read frames back into memory of the caller's).
IDirect3D9* direct3d = nullptr;
IDirect3D9Ex* direct3d_ex = nullptr;  // the same object, when it is a 9Ex one

std::mutex device_mutex;
IDirect3DDevice9* device = nullptr;  // guarded by device_mutex; owns one reference
bool device_failed = false;          // guarded by device_mutex; no device, for good

IDirect3DDevice9* CreateSharedDevice(IDirect3D9& d3d) {
  D3DDISPLAYMODE mode{};
  if (FAILED(d3d.GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &mode)))
    return nullptr;
  D3DCAPS9 caps{};
  DWORD flags = D3DCREATE_SOFTWARE_VERTEXPROCESSING;
  if (SUCCEEDED(d3d.GetDeviceCaps(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, &caps)) &&
      (caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT) != 0)
    flags = D3DCREATE_HARDWARE_VERTEXPROCESSING;
  flags |= D3DCREATE_MULTITHREADED | D3DCREATE_FPU_PRESERVE;

  D3DPRESENT_PARAMETERS params{};
  params.BackBufferWidth = 2;
  params.BackBufferHeight = 2;
  params.BackBufferFormat = mode.Format;
  params.BackBufferCount = 1;
  params.MultiSampleType = D3DMULTISAMPLE_NONE;
  params.SwapEffect = D3DSWAPEFFECT_DISCARD;
  params.hDeviceWindow = GetDesktopWindow();
  params.Windowed = TRUE;
  params.EnableAutoDepthStencil = FALSE;
  params.Flags = 0;
  params.FullScreen_RefreshRateInHz = 0;
  params.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;

  if (direct3d_ex != nullptr) {
    IDirect3DDevice9Ex* created_ex = nullptr;
    if (SUCCEEDED(direct3d_ex->CreateDeviceEx(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, nullptr, flags,
                                              &params, nullptr, &created_ex)))
      return created_ex;
  }
  IDirect3DDevice9* created = nullptr;
  if (FAILED(
          d3d.CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, nullptr, flags, &params, &created)))
    return nullptr;
  return created;
}

}  // namespace

IDirect3D9* GetDirect3D9Obj() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Loaded on first use, not at the program's start: Direct3D 9 brings the system's 3D
    // libraries with it, which only a preview needs. Kept loaded for the object's life.
    HMODULE library = runtime::LoadSystemLibrary(L"d3d9.dll");
    if (library == nullptr)
      return;
    using TDirect3DCreate9Ex = HRESULT(WINAPI*)(UINT, IDirect3D9Ex**);
    using TDirect3DCreate9 = IDirect3D9*(WINAPI*)(UINT);
    const auto create_ex = reinterpret_cast<TDirect3DCreate9Ex>(
        reinterpret_cast<void*>(GetProcAddress(library, "Direct3DCreate9Ex")));
    const auto create = reinterpret_cast<TDirect3DCreate9>(
        reinterpret_cast<void*>(GetProcAddress(library, "Direct3DCreate9")));
    if (create_ex != nullptr && SUCCEEDED(create_ex(kSdkVersion, &direct3d_ex)) &&
        direct3d_ex != nullptr)
      direct3d = direct3d_ex;
    else if (create != nullptr)
      direct3d = create(kSdkVersion);
  });
  return direct3d;
}

IDirect3DDevice9* GetSharedDevice() {
  std::lock_guard lock(device_mutex);
  if (!device && !device_failed) {
    if (IDirect3D9* d3d = GetDirect3D9Obj())
      device = CreateSharedDevice(*d3d);
    device_failed = device == nullptr;
  }
  return device;
}

void ReleaseSharedDevice() {
  IDirect3DDevice9* released = nullptr;
  {
    std::lock_guard lock(device_mutex);
    released = device;
    device = nullptr;
  }
  // Outside the lock: the last release waits for the device's worker thread to end.
  if (released)
    released->Release();
}

}  // namespace capture::windows
