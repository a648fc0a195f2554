#pragma once

#include <gst/gst.h>

#include <vector>

#include "capture/device/video_format.h"
#include "capture/linux/gst_ptr.h"

namespace capture {

// The picture formats in a GStreamer device's caps, in the caps' order (a device lists its
// preferred one first): one entry per size and rate, lists of either expanded, a range given
// by its largest value; raw formats named by their "format" field, JPEG as "MJPG". Entries
// that repeat are listed once. Empty for a device without caps (or with ANY). Main thread.
std::vector<TVideoFormat> ReadDeviceFormats(GstDevice* device);

// `frame_formats` (the caps a start takes) held to `format`'s size and, when known, its rate:
// what a start in that format accepts from the camera.
TGstCapsPtr CapsInFormat(const GstCaps* frame_formats, const TVideoFormat& format);

}  // namespace capture
