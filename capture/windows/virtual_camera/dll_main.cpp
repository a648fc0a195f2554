// The virtual camera DLL's in-process COM server: the class factory of the filter, the
// unload test and self-registration (the class plus the default device entries).
#include <windows.h>

#include <new>
#include <string>

#include "capture/windows/virtual_camera/com_object.h"
#include "capture/windows/virtual_camera/virtual_camera_filter.h"
#include "capture/windows/virtual_camera/virtual_camera_registry.h"

namespace capture::virtual_camera {

namespace {

HMODULE this_module = nullptr;

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
class TClassFactory final : public IClassFactory {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (!out)
      return E_POINTER;
    *out = nullptr;
    if (Offer<IUnknown>(iid, this, out) || Offer<IClassFactory>(iid, this, out))
      return S_OK;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return refs_.AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return refs_.Release(this); }

  STDMETHODIMP CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
    if (!out)
      return E_POINTER;
    *out = nullptr;
    if (outer)
      return CLASS_E_NOAGGREGATION;
    auto* filter = new (std::nothrow) TVirtualCameraFilter();
    if (!filter)
      return E_OUTOFMEMORY;
    const HRESULT hr = filter->QueryInterface(iid, out);
    filter->Release();
    return hr;
  }
  STDMETHODIMP LockServer(BOOL lock) override {
    if (lock)
      ++ModuleReferences();
    else
      --ModuleReferences();
    return S_OK;
  }

 private:
  TRefCount refs_;
};
#pragma GCC diagnostic pop

}  // namespace

}  // namespace capture::virtual_camera

using namespace capture::virtual_camera;

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, void*) {
  if (reason == DLL_PROCESS_ATTACH) {
    this_module = instance;
    DisableThreadLibraryCalls(instance);
  }
  return TRUE;
}

STDAPI DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
  if (!out)
    return E_POINTER;
  *out = nullptr;
  if (clsid != CLSID_VirtualCamera)
    return CLASS_E_CLASSNOTAVAILABLE;
  auto* factory = new (std::nothrow) TClassFactory();
  if (!factory)
    return E_OUTOFMEMORY;
  const HRESULT hr = factory->QueryInterface(iid, out);
  factory->Release();
  return hr;
}

STDAPI DllCanUnloadNow() {
  return ModuleReferences().load() == 0 ? S_OK : S_FALSE;
}

STDAPI DllRegisterServer() {
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(this_module, path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH)
    return E_FAIL;
  HRESULT hr = RegisterVirtualCameraServer(path);
  for (const auto& instance : DefaultVirtualCameraInstances()) {
    if (SUCCEEDED(hr))
      hr = RegisterVirtualCameraInstance(instance);
  }
  return hr;
}

STDAPI DllUnregisterServer() {
  return UnregisterVirtualCameraServer();
}
