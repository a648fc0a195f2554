#pragma once

#include <string>
#include <vector>

#include "capture/device/audio_capture_device.h"
#include "capture/device/capture_device_manager.h"
#include "capture/device/video_capture_device.h"

namespace capture_test {

// What the fake devices did, in order ("start Cam", "stop Cam", "destroy Cam", ...).
// Main thread only.
struct TDeviceLog {
  std::vector<std::string> entries;
  void Add(const std::string& what, const std::string& name) {
    entries.push_back(what + " " + name);
  }
};

// A camera that only records: starting makes it Capturing, stopping Stopped. Its texts are
// fixed at construction. Main thread only.
class TFakeVideoDevice final : public capture::TVideoCaptureDevice {
 public:
  TFakeVideoDevice(capture::TCaptureDeviceManager* manager, bool is_default,
                   std::string name = "Camera", TDeviceLog* log = nullptr);

  std::string GetDeviceProperty(TProperty prop) const override;
  capture::TCaptureDeviceState GetDeviceState() const override;

  int stop_calls = 0;                  // DoStopCapture calls, whatever the state
  bool remove_itself_on_stop = false;  // its stop asks `removal_registry` to remove it

  capture::TCaptureDeviceManager* removal_registry = nullptr;  // not owning

 protected:
  void DoStartCapture() override;
  void DoStopCapture() override;
  void DoSampleBufferToBitmap(imaging::TBitmap& bitmap, bool set_size) override;

 public:
  ~TFakeVideoDevice() override;

 private:
  std::string name_;
  TDeviceLog* log_;  // not owning
  bool capturing_ = false;
};

// An audio input that only records, like the camera above.
class TFakeAudioDevice final : public capture::TAudioCaptureDevice {
 public:
  TFakeAudioDevice(capture::TCaptureDeviceManager* manager, bool is_default,
                   std::string name = "Microphone", TDeviceLog* log = nullptr);

  std::string GetDeviceProperty(TProperty prop) const override;
  capture::TCaptureDeviceState GetDeviceState() const override;

 protected:
  void DoStartCapture() override;
  void DoStopCapture() override;

 public:
  ~TFakeAudioDevice() override;

 private:
  std::string name_;
  TDeviceLog* log_;  // not owning
  bool capturing_ = false;
};

}  // namespace capture_test
