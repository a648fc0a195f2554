#include "capture/device/video_capture_device.h"

namespace capture {

void TVideoCaptureDevice::SampleBufferReady(std::int64_t time) {
  if (!FOnSampleBufferReady)
    return;
  // A copy: the handler may replace or clear itself while it runs.
  const TSampleBufferReadyEvent handler = FOnSampleBufferReady;
  handler(this, time);
}

void TVideoCaptureDevice::SampleBufferToBitmap(imaging::TBitmap& bitmap, bool set_size) {
  DoSampleBufferToBitmap(bitmap, set_size);
}

}  // namespace capture
