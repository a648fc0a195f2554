#include "capture/device/platform_capture_device_manager.h"

#include <windows.h>

#include <thread>

#include "capture/windows/windows_capture_device_manager.h"

namespace capture {

// The registry of this target: the devices of the system device enumerator.
std::unique_ptr<TCaptureDeviceManager> CreatePlatformCaptureDeviceManager() {
  return std::make_unique<windows::TWindowsCaptureDeviceManager>();
}

namespace {

// The preparation's thread; made and joined on the main thread only.
std::thread& PreparationThread() {
  static std::thread thread;
  return thread;
}

// The system's libraries behind the device enumerator, loaded once and kept: Windows keeps a
// library loaded while any reference to it is held, so COM's later loads find them in place.
void LoadDirectShow() {
  for (const wchar_t* library : {L"devenum.dll", L"quartz.dll"})
    LoadLibraryW(library);
}

}  // namespace

void PreparePlatformCapture() {
  std::thread& thread = PreparationThread();
  if (!thread.joinable())
    thread = std::thread(&LoadDirectShow);
}

void FinishPreparingPlatformCapture() {
  std::thread& thread = PreparationThread();
  if (thread.joinable())
    thread.join();
}

}  // namespace capture
