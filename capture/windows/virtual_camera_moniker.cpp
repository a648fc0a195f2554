#include "capture/windows/virtual_camera_moniker.h"

#include <dshow.h>

#include <cstdint>
#include <cwchar>
#include <filesystem>
#include <mutex>
#include <new>

#include "capture/windows/virtual_camera/virtual_camera_config.h"
#include "runtime/file_name.h"
#include "runtime/module_file.h"

namespace capture::windows {

namespace {

template <typename I>
bool Offer(REFIID iid, I* as, void** out) {
  if (iid != __uuidof(I))
    return false;
  as->AddRef();
  *out = as;
  return true;
}

// The camera DLL's class factory entry, loaded once per path for the rest of the process.
using TGetClassObject = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);

TGetClassObject LoadCameraDll(const std::wstring& path) {
  static std::mutex lock;
  std::lock_guard guard(lock);
  HMODULE dll = LoadLibraryW(path.c_str());
  if (!dll)
    return nullptr;
  return reinterpret_cast<TGetClassObject>(
      reinterpret_cast<void*>(GetProcAddress(dll, "DllGetClassObject")));
}

}  // namespace

std::wstring ProgramFolder() {
  const std::filesystem::path folder =
      runtime::PathFromUtf8(runtime::ModuleFilePath()).parent_path();
  return folder.empty() ? std::wstring() : (folder / L"").wstring();
}

// ---------------------------------------------------------------------------------------------

TVirtualCameraPropertyBag::TVirtualCameraPropertyBag(
    std::vector<std::pair<std::wstring, std::wstring>> values)
    : values_(std::move(values)) {}

STDMETHODIMP TVirtualCameraPropertyBag::QueryInterface(REFIID iid, void** out) {
  if (!out)
    return E_POINTER;
  *out = nullptr;
  if (Offer<IUnknown>(iid, this, out) || Offer<IPropertyBag>(iid, this, out))
    return S_OK;
  return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) TVirtualCameraPropertyBag::AddRef() {
  return static_cast<ULONG>(++refs_);
}

STDMETHODIMP_(ULONG) TVirtualCameraPropertyBag::Release() {
  const long left = --refs_;
  if (left == 0)
    delete this;
  return static_cast<ULONG>(left);
}

STDMETHODIMP TVirtualCameraPropertyBag::Read(LPCOLESTR name, VARIANT* value, IErrorLog*) {
  if (!name || !value)
    return E_POINTER;
  for (const auto& [key, text] : values_) {
    if (key != name)
      continue;
    if (value->vt != VT_EMPTY && value->vt != VT_BSTR)
      return E_FAIL;  // only text values here
    BSTR copy = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    if (!copy)
      return E_OUTOFMEMORY;
    VariantInit(value);
    value->vt = VT_BSTR;
    value->bstrVal = copy;
    return S_OK;
  }
  return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
}

STDMETHODIMP TVirtualCameraPropertyBag::Write(LPCOLESTR, VARIANT*) {
  return E_ACCESSDENIED;
}

// ---------------------------------------------------------------------------------------------

TVirtualCameraMoniker::TVirtualCameraMoniker(virtual_camera::TVirtualCameraInstance instance,
                                             std::wstring dll_path)
    : instance_(std::move(instance)),
      dll_path_(dll_path.empty() ? ProgramFolder() + virtual_camera::kVirtualCameraDllName
                                 : std::move(dll_path)) {}

STDMETHODIMP TVirtualCameraMoniker::QueryInterface(REFIID iid, void** out) {
  if (!out)
    return E_POINTER;
  *out = nullptr;
  if (Offer<IUnknown>(iid, this, out) || Offer<IPersist>(iid, this, out) ||
      Offer<IPersistStream>(iid, this, out) || Offer<IMoniker>(iid, this, out))
    return S_OK;
  return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) TVirtualCameraMoniker::AddRef() {
  return static_cast<ULONG>(++refs_);
}

STDMETHODIMP_(ULONG) TVirtualCameraMoniker::Release() {
  const long left = --refs_;
  if (left == 0)
    delete this;
  return static_cast<ULONG>(left);
}

STDMETHODIMP TVirtualCameraMoniker::GetClassID(CLSID*) {
  return E_NOTIMPL;
}
STDMETHODIMP TVirtualCameraMoniker::IsDirty() {
  return S_FALSE;
}
STDMETHODIMP TVirtualCameraMoniker::Load(IStream*) {
  return E_NOTIMPL;
}
STDMETHODIMP TVirtualCameraMoniker::Save(IStream*, BOOL) {
  return E_NOTIMPL;
}
STDMETHODIMP TVirtualCameraMoniker::GetSizeMax(ULARGE_INTEGER*) {
  return E_NOTIMPL;
}

STDMETHODIMP TVirtualCameraMoniker::BindToObject(IBindCtx*, IMoniker*, REFIID iid, void** out) {
  if (!out)
    return E_POINTER;
  *out = nullptr;
  CLSID clsid{};
  if (FAILED(CLSIDFromString(instance_.clsid.c_str(), &clsid)))
    return REGDB_E_CLASSNOTREG;
  const TGetClassObject get_class_object = LoadCameraDll(dll_path_);
  if (!get_class_object)
    return REGDB_E_CLASSNOTREG;
  TComPtr<IClassFactory> factory;
  HRESULT hr = get_class_object(clsid, IID_IClassFactory, factory.PutVoid());
  if (FAILED(hr))
    return hr;
  TComPtr<IBaseFilter> filter;
  hr = factory->CreateInstance(nullptr, IID_IBaseFilter, filter.PutVoid());
  if (FAILED(hr))
    return hr;
  // As the system device enumerator does: the filter reads its instance from the bag.
  if (auto persist = filter.As<IPersistPropertyBag>()) {
    TComPtr<IPropertyBag> bag = TComPtr<IPropertyBag>::Attach(
        new (std::nothrow) TVirtualCameraPropertyBag(virtual_camera::PropertyBagValues(instance_)));
    if (!bag)
      return E_OUTOFMEMORY;
    hr = persist->Load(bag.Get(), nullptr);
    if (FAILED(hr))
      return hr;
  }
  return filter->QueryInterface(iid, out);
}

STDMETHODIMP TVirtualCameraMoniker::BindToStorage(IBindCtx*, IMoniker*, REFIID iid, void** out) {
  if (!out)
    return E_POINTER;
  *out = nullptr;
  if (iid != IID_IPropertyBag)
    return E_NOINTERFACE;
  *out = static_cast<IPropertyBag*>(
      new (std::nothrow) TVirtualCameraPropertyBag(virtual_camera::PropertyBagValues(instance_)));
  return *out ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP TVirtualCameraMoniker::Reduce(IBindCtx*, DWORD, IMoniker** to_left,
                                           IMoniker** reduced) {
  if (!reduced)
    return E_POINTER;
  if (to_left)
    *to_left = nullptr;
  AddRef();
  *reduced = this;
  return MK_S_REDUCED_TO_SELF;
}

STDMETHODIMP TVirtualCameraMoniker::ComposeWith(IMoniker*, BOOL, IMoniker** composite) {
  if (composite)
    *composite = nullptr;
  return E_NOTIMPL;
}

STDMETHODIMP TVirtualCameraMoniker::Enum(BOOL, IEnumMoniker** monikers) {
  if (!monikers)
    return E_POINTER;
  *monikers = nullptr;  // no parts
  return S_OK;
}

STDMETHODIMP TVirtualCameraMoniker::IsEqual(IMoniker* other) {
  return other == static_cast<IMoniker*>(this) ? S_OK : S_FALSE;
}

STDMETHODIMP TVirtualCameraMoniker::Hash(DWORD* hash) {
  if (!hash)
    return E_POINTER;
  *hash = static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(this));
  return S_OK;
}

STDMETHODIMP TVirtualCameraMoniker::IsRunning(IBindCtx*, IMoniker*, IMoniker*) {
  return S_FALSE;
}
STDMETHODIMP TVirtualCameraMoniker::GetTimeOfLastChange(IBindCtx*, IMoniker*, FILETIME*) {
  return E_NOTIMPL;
}
STDMETHODIMP TVirtualCameraMoniker::Inverse(IMoniker** inverse) {
  if (inverse)
    *inverse = nullptr;
  return MK_E_NOINVERSE;
}
STDMETHODIMP TVirtualCameraMoniker::CommonPrefixWith(IMoniker*, IMoniker** prefix) {
  if (prefix)
    *prefix = nullptr;
  return E_NOTIMPL;
}
STDMETHODIMP TVirtualCameraMoniker::RelativePathTo(IMoniker*, IMoniker** relative) {
  if (relative)
    *relative = nullptr;
  return E_NOTIMPL;
}

STDMETHODIMP TVirtualCameraMoniker::GetDisplayName(IBindCtx*, IMoniker*, LPOLESTR* name) {
  if (!name)
    return E_POINTER;
  const std::wstring text =
      L"@virtual-camera:" + std::wstring(instance_.key.begin(), instance_.key.end());
  *name = static_cast<LPOLESTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
  if (!*name)
    return E_OUTOFMEMORY;
  std::wmemcpy(*name, text.c_str(), text.size() + 1);
  return S_OK;
}

STDMETHODIMP TVirtualCameraMoniker::ParseDisplayName(IBindCtx*, IMoniker*, LPOLESTR, ULONG*,
                                                     IMoniker** out) {
  if (out)
    *out = nullptr;
  return E_NOTIMPL;
}

STDMETHODIMP TVirtualCameraMoniker::IsSystemMoniker(DWORD* kind) {
  if (kind)
    *kind = MKSYS_NONE;
  return S_FALSE;
}

TComPtr<IMoniker> MakeVirtualCameraMoniker(const virtual_camera::TVirtualCameraInstance& instance,
                                           const std::wstring& dll_path) {
  return TComPtr<IMoniker>::Attach(new (std::nothrow) TVirtualCameraMoniker(instance, dll_path));
}

}  // namespace capture::windows
