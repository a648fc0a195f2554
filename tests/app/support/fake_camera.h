#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "capture/device/video_capture_device.h"

namespace app_test {

// A small camera for the window's handler tests: no thread, no frames of its own. The test
// delivers a frame (a size and one colour) on the main thread, as a platform device hands one
// over; the copy then fills the bitmap with it. A start may be told to fail. Main thread only.
class TFakeCamera final : public capture::TVideoCaptureDevice {
 public:
  TFakeCamera(capture::TCaptureDeviceManager* manager, bool is_default, std::string name);

  std::string_view ClassName() const override { return "TFakeCamera"; }

  std::string GetDeviceProperty(TProperty prop) const override;
  capture::TCaptureDeviceState GetDeviceState() const override { return state_; }

  // The name the registry reads (asked anew at every lookup).
  void SetName(std::string name) { name_ = std::move(name); }
  // Later starts fail (the device stays Stopped, nothing raised).
  void SetFailStart(bool fail) { fail_start_ = fail; }
  // Runs at every stop, before the device is stopped.
  void SetOnStop(std::function<void()> on_stop) { on_stop_ = std::move(on_stop); }

  // Hands a frame over while capturing: it becomes the latest frame and the frame event is
  // raised with `time`. False (nothing raised) while stopped.
  bool Deliver(std::int32_t width, std::int32_t height, std::uint32_t bgra, std::int64_t time = 0);

  int Starts() const { return starts_; }
  int Stops() const { return stops_; }
  int Copies() const { return copies_; }

 protected:
  void DoStartCapture() override;
  void DoStopCapture() override;
  void DoSampleBufferToBitmap(imaging::TBitmap& bitmap, bool set_size) override;

 private:
  std::string name_;
  capture::TCaptureDeviceState state_ = capture::TCaptureDeviceState::Stopped;
  bool fail_start_ = false;
  bool has_frame_ = false;
  std::int32_t width_ = 0;
  std::int32_t height_ = 0;
  std::uint32_t bgra_ = 0;
  std::function<void()> on_stop_;
  int starts_ = 0;
  int stops_ = 0;
  int copies_ = 0;
};

}  // namespace app_test
