#include "capture/support/fake_devices.h"

#include <utility>

namespace capture_test {

using capture::TCaptureDeviceState;

TFakeVideoDevice::TFakeVideoDevice(capture::TCaptureDeviceManager* manager, bool is_default,
                                   std::string name, TDeviceLog* log)
    : TVideoCaptureDevice(manager, is_default), name_(std::move(name)), log_(log) {}

TFakeVideoDevice::~TFakeVideoDevice() {
  if (log_ != nullptr)
    log_->Add("destroy", name_);
}

std::string TFakeVideoDevice::GetDeviceProperty(TProperty prop) const {
  switch (prop) {
    case TProperty::UniqueID:
      return "video:" + name_;
    case TProperty::Name:
      return name_;
    case TProperty::Description:
      return "fake camera";
  }
  return {};
}

TCaptureDeviceState TFakeVideoDevice::GetDeviceState() const {
  return capturing_ ? TCaptureDeviceState::Capturing : TCaptureDeviceState::Stopped;
}

void TFakeVideoDevice::DoStartCapture() {
  if (log_ != nullptr)
    log_->Add("start", name_);
  capturing_ = true;
}

void TFakeVideoDevice::DoStopCapture() {
  ++stop_calls;
  if (capturing_ && log_ != nullptr)
    log_->Add("stop", name_);
  capturing_ = false;
  if (remove_itself_on_stop && removal_registry != nullptr)
    removal_registry->RemoveDevice(this);
}

void TFakeVideoDevice::DoSampleBufferToBitmap(imaging::TBitmap& /*bitmap*/, bool /*set_size*/) {}

TFakeAudioDevice::TFakeAudioDevice(capture::TCaptureDeviceManager* manager, bool is_default,
                                   std::string name, TDeviceLog* log)
    : TAudioCaptureDevice(manager, is_default), name_(std::move(name)), log_(log) {}

TFakeAudioDevice::~TFakeAudioDevice() {
  if (log_ != nullptr)
    log_->Add("destroy", name_);
}

std::string TFakeAudioDevice::GetDeviceProperty(TProperty prop) const {
  return prop == TProperty::Name ? name_ : std::string();
}

TCaptureDeviceState TFakeAudioDevice::GetDeviceState() const {
  return capturing_ ? TCaptureDeviceState::Capturing : TCaptureDeviceState::Stopped;
}

void TFakeAudioDevice::DoStartCapture() {
  if (log_ != nullptr)
    log_->Add("start", name_);
  capturing_ = true;
}

void TFakeAudioDevice::DoStopCapture() {
  if (capturing_ && log_ != nullptr)
    log_->Add("stop", name_);
  capturing_ = false;
}

}  // namespace capture_test
