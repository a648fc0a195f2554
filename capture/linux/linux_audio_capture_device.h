#pragma once

#include <gst/gst.h>

#include <string>

#include "capture/device/audio_capture_device.h"
#include "capture/linux/gst_ptr.h"

namespace capture {

// An audio input of the Linux back end: a GStreamer device from the registry's device monitor,
// its texts read from the device on every call (see ReadDeviceText). Nothing in the program
// starts one; a start records the input as a WAV file named by FileName (the device's element,
// audioconvert, wavenc, filesink) until the stop, which ends the file properly.
// Main thread only.
class TLinuxAudioCaptureDevice : public TAudioCaptureDevice {
 public:
  static constexpr char kNoFileName[] = "No file name for the recording.";

  // Takes a reference of `device`.
  TLinuxAudioCaptureDevice(TCaptureDeviceManager* manager, bool is_default, GstDevice* device);
  TLinuxAudioCaptureDevice(const TLinuxAudioCaptureDevice&) = delete;
  TLinuxAudioCaptureDevice& operator=(const TLinuxAudioCaptureDevice&) = delete;
  ~TLinuxAudioCaptureDevice() override;

  std::string_view ClassName() const override { return "TLinuxAudioCaptureDevice"; }

  std::string GetDeviceProperty(TProperty prop) const override;
  // Capturing exactly while recording.
  TCaptureDeviceState GetDeviceState() const override;
  // The reason the last start failed; empty after a start that succeeded.
  const std::string& LastStartError() const { return last_start_error_; }

 protected:
  void DoStartCapture() override;
  void DoStopCapture() override;

 private:
  // Sets the recording's pipeline to NULL and lets it go.
  void ReleasePipeline();

  TGstPtr<GstDevice> device_;
  TGstPtr<GstElement> pipeline_;  // present exactly while recording
  std::string last_start_error_;
};

}  // namespace capture
