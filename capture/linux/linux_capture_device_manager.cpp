#include "capture/linux/linux_capture_device_manager.h"

#include <gst/gst.h>

#include "capture/linux/gst_ptr.h"
#include "capture/linux/linux_audio_capture_device.h"
#include "capture/linux/linux_video_capture_device.h"

namespace capture {

namespace {

constexpr char kAudioSource[] = "Audio/Source";
constexpr char kVideoSource[] = "Video/Source";

// Every device a monitor of audio and video sources lists once started; empty when no provider
// starts.
GList* ListDevices() {
  TGstPtr<GstDeviceMonitor> monitor(gst_device_monitor_new());
  gst_device_monitor_add_filter(monitor.get(), kAudioSource, nullptr);
  gst_device_monitor_add_filter(monitor.get(), kVideoSource, nullptr);
  if (!gst_device_monitor_start(monitor.get()))
    return nullptr;
  GList* devices = gst_device_monitor_get_devices(monitor.get());
  gst_device_monitor_stop(monitor.get());
  return devices;
}

}  // namespace

TLinuxCaptureDeviceManager::TLinuxCaptureDeviceManager(const TDeviceFilter& filter) {
  gst_init(nullptr, nullptr);
  GList* devices = ListDevices();
  if (filter) {
    for (GList* item = devices; item != nullptr;) {
      GList* next = item->next;
      if (!filter(static_cast<GstDevice*>(item->data))) {
        gst_object_unref(item->data);
        devices = g_list_delete_link(devices, item);
      }
      item = next;
    }
  }
  bool first = true;
  for (GList* item = devices; item != nullptr; item = item->next) {
    auto* device = static_cast<GstDevice*>(item->data);
    if (gst_device_has_classes(device, kAudioSource)) {
      CreateDevice<TLinuxAudioCaptureDevice>(first, device);
      first = false;
    }
  }
  first = true;
  for (GList* item = devices; item != nullptr; item = item->next) {
    auto* device = static_cast<GstDevice*>(item->data);
    if (gst_device_has_classes(device, kVideoSource) &&
        !gst_device_has_classes(device, kAudioSource)) {
      CreateDevice<TLinuxVideoCaptureDevice>(first, device);
      first = false;
    }
  }
  g_list_free_full(devices, gst_object_unref);
}

TLinuxCaptureDeviceManager::~TLinuxCaptureDeviceManager() {
  // The devices hold GStreamer objects: end them while this registry is still whole.
  DestroyDevices();
}

}  // namespace capture
