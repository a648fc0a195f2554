#include "capture/device/capture_device_manager.h"

#include <algorithm>

#include "capture/device/audio_capture_device.h"
#include "capture/device/capture_errors.h"
#include "capture/device/locale_text.h"
#include "capture/device/platform_capture_device_manager.h"
#include "capture/device/video_capture_device.h"
#include "runtime/exception.h"

namespace capture {

namespace {

// The class-level state of the registry (main thread only).
struct TRegistryState {
  std::unique_ptr<TCaptureDeviceManager> FCurrentManager;
  std::unique_ptr<std::vector<TCaptureDeviceClass>> FCustomDevices;
  TCaptureDeviceManager::TManagerFactory factory;  // empty: the target's platform registry
};

TRegistryState& Registry() {
  static TRegistryState state;
  return state;
}

}  // namespace

TCaptureDeviceManager::TCaptureDeviceManager()
    : FDevices(std::make_unique<TDeviceList>()),
      FDevicesByKind(std::make_unique<std::vector<TCaptureDevice*>>()) {}

TCaptureDeviceManager::~TCaptureDeviceManager() {
  FDevicesByKind.reset();
  DestroyDevices();
}

void TCaptureDeviceManager::DestroyDevices() {
  if (FDevicesByKind)
    FDevicesByKind->clear();
  // The field is empty before any device goes, so a device's own RemoveDevice does nothing.
  std::unique_ptr<TDeviceList> devices = std::move(FDevices);
  if (!devices)
    return;
  for (TCaptureDevicePtr<>& device : *devices)
    device.reset();
}

TCaptureDeviceManager& TCaptureDeviceManager::InternalGetCaptureDeviceManager() {
  TRegistryState& state = Registry();
  if (state.FCurrentManager)
    return *state.FCurrentManager;
  FinishPreparingPlatformCapture();
  state.FCurrentManager = state.factory ? state.factory() : CreatePlatformCaptureDeviceManager();
  if (!state.FCurrentManager)
    throw ECaptureDeviceException(kSNoCaptureDeviceManager);
  TCaptureDeviceManager& manager = *state.FCurrentManager;
  if (state.FCustomDevices) {
    for (const TCaptureDeviceClass device_class : *state.FCustomDevices)
      manager.AddDevice(device_class(&manager, false));
  }
  return manager;
}

void TCaptureDeviceManager::RegisterCaptureDeviceClass(TCaptureDeviceClass device_class) {
  TRegistryState& state = Registry();
  if (!state.FCustomDevices)
    state.FCustomDevices = std::make_unique<std::vector<TCaptureDeviceClass>>();
  state.FCustomDevices->push_back(device_class);
}

void TCaptureDeviceManager::Prepare() {
  PreparePlatformCapture();
}

void TCaptureDeviceManager::UnInitialize() {
  FinishPreparingPlatformCapture();
  TRegistryState& state = Registry();
  // Each field is emptied before what it held is destroyed.
  std::unique_ptr<std::vector<TCaptureDeviceClass>> classes = std::move(state.FCustomDevices);
  classes.reset();
  std::unique_ptr<TCaptureDeviceManager> manager = std::move(state.FCurrentManager);
  manager.reset();
}

TCaptureDeviceManager::TManagerFactory TCaptureDeviceManager::SetManagerFactory(
    TManagerFactory factory) {
  TManagerFactory previous = std::move(Registry().factory);
  Registry().factory = std::move(factory);
  return previous;
}

TCaptureDevice* TCaptureDeviceManager::AddDevice(TCaptureDevicePtr<> device) {
  if (!device)
    return nullptr;
  if (!FDevices) {
    device->FManager = nullptr;
    return nullptr;  // destroyed on the way out: nobody would own it
  }
  TCaptureDevice* raw = device.get();
  raw->FManager = this;
  FDevices->push_back(std::move(device));
  return raw;
}

void TCaptureDeviceManager::RemoveDevice(TCaptureDevice* device) {
  if (!FDevices || device == nullptr || device->FManager != this)
    return;
  device->FManager = nullptr;
  if (FDevicesByKind)
    std::erase(*FDevicesByKind, device);
  const auto listed = std::find_if(FDevices->begin(), FDevices->end(),
                                   [device](const auto& entry) { return entry.get() == device; });
  if (listed == FDevices->end())
    return;
  TCaptureDevicePtr<> taken = std::move(*listed);
  FDevices->erase(listed);
  // `taken` destroys the device on the way out (stopped first, see TCaptureDeviceDeleter); its
  // manager is already empty, so its own destruction does not come back here.
}

std::int32_t TCaptureDeviceManager::GetCount() const {
  return FDevices ? static_cast<std::int32_t>(FDevices->size()) : 0;
}

TCaptureDevice& TCaptureDeviceManager::GetDevice(std::int32_t index) const {
  if (index < 0 || index >= GetCount())
    throw runtime::EArgumentOutOfRangeException(kSArgumentOutOfRange);
  return *(*FDevices)[static_cast<std::size_t>(index)];
}

const std::vector<TCaptureDevice*>& TCaptureDeviceManager::GetDevicesByMediaType(
    TMediaType media_type) {
  if (!FDevicesByKind)
    FDevicesByKind = std::make_unique<std::vector<TCaptureDevice*>>();
  FDevicesByKind->clear();
  if (FDevices) {
    for (const TCaptureDevicePtr<>& device : *FDevices) {
      if (device->GetMediaType() == media_type)
        FDevicesByKind->push_back(device.get());
    }
  }
  return *FDevicesByKind;
}

TCaptureDevice* TCaptureDeviceManager::GetDefaultDeviceByMediaType(TMediaType media_type) const {
  TCaptureDevice* fallback = nullptr;
  if (!FDevices)
    return nullptr;
  for (const TCaptureDevicePtr<>& device : *FDevices) {
    if (device->GetMediaType() != media_type)
      continue;
    if (device->IsDefault())
      return device.get();
    fallback = device.get();
  }
  return fallback;
}

TAudioCaptureDevice* TCaptureDeviceManager::GetDefaultAudioCaptureDevice() const {
  return dynamic_cast<TAudioCaptureDevice*>(GetDefaultDeviceByMediaType(TMediaType::Audio));
}

TVideoCaptureDevice* TCaptureDeviceManager::GetDefaultVideoCaptureDevice() const {
  return dynamic_cast<TVideoCaptureDevice*>(GetDefaultDeviceByMediaType(TMediaType::Video));
}

TCaptureDevice* TCaptureDeviceManager::GetDevicesByName(const std::string& name) const {
  TCaptureDevice* result = nullptr;
  if (!FDevices)
    return nullptr;
  for (const TCaptureDevicePtr<>& device : *FDevices) {
    if (SameTextUserLocale(device->Name(), name))
      result = device.get();
  }
  return result;
}

}  // namespace capture
