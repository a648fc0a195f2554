#pragma once

// A device moniker for the virtual camera that needs no registration: it loads the camera's
// DLL from the program's own folder, makes the filter through the DLL's class factory and
// loads it from a property bag of its own, as the system device enumerator does for a
// registered entry. The program's --test-camera cameras are made from these.
//
// Threads: made and bound on the main thread (the graph's apartment); references may be
// taken and dropped on any thread. The DLL, once loaded, stays loaded for the rest of the process
// (filters may outlive the moniker).

#include <objidl.h>
#include <ocidl.h>

#include <atomic>
#include <string>
#include <utility>
#include <vector>

#include "capture/windows/com/com_ptr.h"
#include "capture/windows/virtual_camera/virtual_camera_registry.h"

namespace capture::windows {

// A read-only property bag over fixed text values.
// COM interfaces have no virtual destructor; objects end through Release.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
class TVirtualCameraPropertyBag final : public IPropertyBag {
 public:
  explicit TVirtualCameraPropertyBag(std::vector<std::pair<std::wstring, std::wstring>> values);

  STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;
  // A text value as VT_BSTR; a missing one is HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), as
  // the system's bags answer.
  STDMETHODIMP Read(LPCOLESTR name, VARIANT* value, IErrorLog* log) override;
  STDMETHODIMP Write(LPCOLESTR name, VARIANT* value) override;

 private:
  ~TVirtualCameraPropertyBag() = default;
  std::atomic<long> refs_{1};
  std::vector<std::pair<std::wstring, std::wstring>> values_;
};

class TVirtualCameraMoniker final : public IMoniker {
 public:
  // `dll_path` empty: the camera's DLL beside the program.
  explicit TVirtualCameraMoniker(virtual_camera::TVirtualCameraInstance instance,
                                 std::wstring dll_path = {});

  STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;

  // IPersist, IPersistStream: not persistable.
  STDMETHODIMP GetClassID(CLSID* clsid) override;
  STDMETHODIMP IsDirty() override;
  STDMETHODIMP Load(IStream* stream) override;
  STDMETHODIMP Save(IStream* stream, BOOL clear_dirty) override;
  STDMETHODIMP GetSizeMax(ULARGE_INTEGER* size) override;

  // IMoniker: binding to the filter (IBaseFilter and what it offers) and to the property bag;
  // the rest answers E_NOTIMPL or the plain value of a moniker that is its own reduction.
  STDMETHODIMP BindToObject(IBindCtx* context, IMoniker* left, REFIID iid, void** out) override;
  STDMETHODIMP BindToStorage(IBindCtx* context, IMoniker* left, REFIID iid, void** out) override;
  STDMETHODIMP Reduce(IBindCtx* context, DWORD how_far, IMoniker** to_left,
                      IMoniker** reduced) override;
  STDMETHODIMP ComposeWith(IMoniker* right, BOOL only_if_not_generic,
                           IMoniker** composite) override;
  STDMETHODIMP Enum(BOOL forward, IEnumMoniker** monikers) override;
  STDMETHODIMP IsEqual(IMoniker* other) override;
  STDMETHODIMP Hash(DWORD* hash) override;
  STDMETHODIMP IsRunning(IBindCtx* context, IMoniker* left, IMoniker* newly_running) override;
  STDMETHODIMP GetTimeOfLastChange(IBindCtx* context, IMoniker* left, FILETIME* time) override;
  STDMETHODIMP Inverse(IMoniker** inverse) override;
  STDMETHODIMP CommonPrefixWith(IMoniker* other, IMoniker** prefix) override;
  STDMETHODIMP RelativePathTo(IMoniker* other, IMoniker** relative) override;
  STDMETHODIMP GetDisplayName(IBindCtx* context, IMoniker* left, LPOLESTR* name) override;
  STDMETHODIMP ParseDisplayName(IBindCtx* context, IMoniker* left, LPOLESTR name, ULONG* eaten,
                                IMoniker** out) override;
  STDMETHODIMP IsSystemMoniker(DWORD* kind) override;

 private:
  ~TVirtualCameraMoniker() = default;
  std::atomic<long> refs_{1};
  virtual_camera::TVirtualCameraInstance instance_;
  std::wstring dll_path_;
};
#pragma GCC diagnostic pop

// A new moniker for `instance` (one reference, owned by the caller).
TComPtr<IMoniker> MakeVirtualCameraMoniker(const virtual_camera::TVirtualCameraInstance& instance,
                                           const std::wstring& dll_path = {});

// The folder of the running program, with a trailing backslash.
std::wstring ProgramFolder();

}  // namespace capture::windows
