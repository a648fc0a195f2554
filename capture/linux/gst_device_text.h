#pragma once

#include <gst/gst.h>

#include <string>

#include "capture/device/capture_device.h"

namespace capture {

// A text of a GStreamer device as the Linux devices report it, read from the device on every
// call: UniqueID its "device.path" property (V4L2 and the test cameras), else its "node.name"
// (PipeWire); Name its display name; Description its "device.description" property, else its
// device class. What the device lacks reads as empty text. Main thread.
std::string ReadDeviceText(GstDevice* device, TCaptureDevice::TProperty prop);

}  // namespace capture
