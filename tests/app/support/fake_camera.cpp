#include "app/support/fake_camera.h"

#include <cstring>

#include "imaging/bitmap/bitmap.h"
#include "imaging/bitmap/bitmap_data.h"

namespace app_test {

TFakeCamera::TFakeCamera(capture::TCaptureDeviceManager* manager, bool is_default, std::string name)
    : TVideoCaptureDevice(manager, is_default), name_(std::move(name)) {}

std::string TFakeCamera::GetDeviceProperty(TProperty prop) const {
  return prop == TProperty::Name ? name_ : std::string();
}

bool TFakeCamera::Deliver(std::int32_t width, std::int32_t height, std::uint32_t bgra,
                          std::int64_t time) {
  if (state_ != capture::TCaptureDeviceState::Capturing)
    return false;
  has_frame_ = true;
  width_ = width;
  height_ = height;
  bgra_ = bgra;
  SampleBufferReady(time);
  return true;
}

void TFakeCamera::DoStartCapture() {
  ++starts_;
  if (!fail_start_)
    state_ = capture::TCaptureDeviceState::Capturing;
}

void TFakeCamera::DoStopCapture() {
  if (state_ != capture::TCaptureDeviceState::Capturing)
    return;
  ++stops_;
  if (on_stop_)
    on_stop_();
  state_ = capture::TCaptureDeviceState::Stopped;
  has_frame_ = false;
}

void TFakeCamera::DoSampleBufferToBitmap(imaging::TBitmap& bitmap, bool set_size) {
  // A device that does not capture has no frame: the bitmap stays as it is.
  if (state_ != capture::TCaptureDeviceState::Capturing || !has_frame_)
    return;
  ++copies_;
  if (set_size)
    bitmap.SetSize(width_, height_);
  imaging::TBitmapData data;
  if (!bitmap.Map(imaging::TMapAccess::Write, data))
    return;
  for (std::int32_t y = 0; y < bitmap.Height(); ++y) {
    auto* row = static_cast<std::uint8_t*>(data.Data) + static_cast<std::ptrdiff_t>(y) * data.Pitch;
    for (std::int32_t x = 0; x < bitmap.Width(); ++x)
      std::memcpy(row + static_cast<std::ptrdiff_t>(x) * 4, &bgra_, 4);
  }
  bitmap.Unmap(data);
}

}  // namespace app_test
