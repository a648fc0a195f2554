#pragma once

#include <gst/gst.h>

#include <functional>

#include "capture/device/capture_device_manager.h"

namespace capture {

// The registry of the Linux target, filled once in its constructor from a GStreamer device
// monitor (every device provider: V4L2, PipeWire, PulseAudio, ALSA, the test cameras when
// registered): all audio sources first, then all video sources, each in the monitor's order; the
// first of each media type is its default. Devices that come or go later are not noticed.
// Initialises GStreamer if needed. Main thread only.
class TLinuxCaptureDeviceManager : public TCaptureDeviceManager {
 public:
  // Which of the monitor's devices to list (a test lists only its test cameras); all when empty.
  using TDeviceFilter = std::function<bool(GstDevice* device)>;

  explicit TLinuxCaptureDeviceManager(const TDeviceFilter& filter = {});
  TLinuxCaptureDeviceManager(const TLinuxCaptureDeviceManager&) = delete;
  TLinuxCaptureDeviceManager& operator=(const TLinuxCaptureDeviceManager&) = delete;
  ~TLinuxCaptureDeviceManager() override;

  std::string_view ClassName() const override { return "TLinuxCaptureDeviceManager"; }
};

}  // namespace capture
