#include "capture/device/platform_capture_device_manager.h"

#include <gst/gst.h>

#include <thread>

#include "capture/linux/linux_capture_device_manager.h"

namespace capture {

namespace {

// The preparation's thread; made and joined on the main thread only.
std::thread& PreparationThread() {
  static std::thread thread;
  return thread;
}

// GStreamer's own start (its plugin registry) and the plugins of the device providers that the
// registry's monitor will start: the larger part of building the registry, none of it
// enumeration. Measured on the program's start: 3 ms for gst_init and most of the monitor's
// 4 ms start, now alongside the window's making.
void LoadGStreamer() {
  gst_init(nullptr, nullptr);
  GList* factories = gst_device_provider_factory_list_get_device_providers(GST_RANK_NONE);
  for (GList* item = factories; item != nullptr; item = item->next) {
    auto* factory = static_cast<GstDeviceProviderFactory*>(item->data);
    if (gst_device_provider_factory_has_classes(factory, "Video/Source") ||
        gst_device_provider_factory_has_classes(factory, "Audio/Source")) {
      if (GstPluginFeature* loaded = gst_plugin_feature_load(GST_PLUGIN_FEATURE(factory)))
        gst_object_unref(loaded);
    }
  }
  gst_plugin_feature_list_free(factories);
}

}  // namespace

// The registry of the Linux target: the devices GStreamer's device monitor lists.
std::unique_ptr<TCaptureDeviceManager> CreatePlatformCaptureDeviceManager() {
  return std::make_unique<TLinuxCaptureDeviceManager>();
}

void PreparePlatformCapture() {
  std::thread& thread = PreparationThread();
  if (!thread.joinable())
    thread = std::thread(&LoadGStreamer);
}

void FinishPreparingPlatformCapture() {
  std::thread& thread = PreparationThread();
  if (thread.joinable())
    thread.join();
}

}  // namespace capture
