#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "capture/device/capture_device.h"
#include "capture/device/capture_types.h"
#include "runtime/object.h"

namespace capture {

class TAudioCaptureDevice;
class TVideoCaptureDevice;

// The process's registry of capture devices: owns every device, marks one default per media
// type and finds devices by media type, position or name. The platform registry of the target
// (made through CreatePlatformCaptureDeviceManager) fills the list in its constructor; the list
// does not change afterwards. Main thread only; no lock.
class TCaptureDeviceManager : public runtime::TObject {
 public:
  // Makes the registry for InternalGetCaptureDeviceManager; may return null (no registry).
  using TManagerFactory = std::function<std::unique_ptr<TCaptureDeviceManager>()>;

  // Both lists, empty.
  TCaptureDeviceManager();
  TCaptureDeviceManager(const TCaptureDeviceManager&) = delete;
  TCaptureDeviceManager& operator=(const TCaptureDeviceManager&) = delete;
  // DestroyDevices, then the lists.
  ~TCaptureDeviceManager() override;

  std::string_view ClassName() const override { return "TCaptureDeviceManager"; }

  // ---- class-level state (one per process, main thread) ----

  // The registry, made on the first call: the factory's registry (the target's platform
  // registry unless a test replaced it), ECaptureDeviceException "No CaptureDeviceManager
  // implementation found" when that gives none, then one device of every registered class,
  // in registration order, made with (registry, false) and listed after the platform's.
  static TCaptureDeviceManager& InternalGetCaptureDeviceManager();
  // Appends a class (no duplicate test); its device is made only when the registry is made
  // afterwards.
  static void RegisterCaptureDeviceClass(TCaptureDeviceClass device_class);
  // Frees the registered classes, then the registry with every device (each stopped first).
  static void UnInitialize();
  // Begins the platform's start-up loading off the main thread (PreparePlatformCapture); the
  // registry waits for it before it enumerates, UnInitialize before it ends. Main thread.
  static void Prepare();
  // Test seam: replaces the factory InternalGetCaptureDeviceManager uses; an empty one restores
  // the target's. Returns the previous one.
  static TManagerFactory SetManagerFactory(TManagerFactory factory);

  // ---- instance operations ----

  // Makes T(this, is_default, args...) and lists it once it is complete. Returns the listed
  // device (owned by the registry), or null when the registry no longer has a list.
  template <class T, class... Args>
  T* CreateDevice(bool is_default, Args&&... args) {
    TCaptureDevicePtr<T> device =
        MakeCaptureDevice<T>(this, is_default, std::forward<Args>(args)...);
    T* raw = device.get();
    return AddDevice(std::move(device)) != nullptr ? raw : nullptr;
  }

  // Takes the device into the list (last) and makes this registry its manager. Without a list
  // (the registry is being destroyed) the device is destroyed and null returned. A device can
  // be listed only once: the list owns it.
  TCaptureDevice* AddDevice(TCaptureDevicePtr<> device);
  // When the registry has its list and `device` is listed here: empties the device's manager
  // and takes it out of the list, which destroys it (once: its own destruction then finds no
  // manager). Also drops it from the list GetDevicesByMediaType returned.
  void RemoveDevice(TCaptureDevice* device);

  std::int32_t Count() const { return GetCount(); }
  std::int32_t GetCount() const;
  // runtime::EArgumentOutOfRangeException "Argument out of range" for an index below 0 or not
  // below Count.
  TCaptureDevice& GetDevice(std::int32_t index) const;
  TCaptureDevice& Devices(std::int32_t index) const { return GetDevice(index); }
  // The registry's own list, emptied and refilled by every call (for any media type), in
  // registration order. Borrowed: valid until the next call or the registry's end.
  const std::vector<TCaptureDevice*>& GetDevicesByMediaType(TMediaType media_type);
  // The first default device of that type; failing that the last device of that type; null
  // when there is none.
  TCaptureDevice* GetDefaultDeviceByMediaType(TMediaType media_type) const;
  // GetDefaultDeviceByMediaType of that type, as that class (null when none).
  TAudioCaptureDevice* GetDefaultAudioCaptureDevice() const;
  TVideoCaptureDevice* GetDefaultVideoCaptureDevice() const;
  TAudioCaptureDevice* DefaultAudioCaptureDevice() const { return GetDefaultAudioCaptureDevice(); }
  TVideoCaptureDevice* DefaultVideoCaptureDevice() const { return GetDefaultVideoCaptureDevice(); }
  // The last device whose Name equals `name` ignoring case under the user's locale (texts
  // asked anew on every lookup); null when none.
  TCaptureDevice* GetDevicesByName(const std::string& name) const;

 protected:
  // Destroys every device in list order (each stops first), after emptying the list field so
  // that RemoveDevice and AddDevice do nothing meanwhile. A platform registry whose devices use
  // its own members calls this first in its destructor. Idempotent.
  void DestroyDevices();

 private:
  using TDeviceList = std::vector<TCaptureDevicePtr<>>;

  std::unique_ptr<TDeviceList> FDevices;  // owns its members; null once destruction began
  std::unique_ptr<std::vector<TCaptureDevice*>> FDevicesByKind;  // not owning
};

}  // namespace capture
