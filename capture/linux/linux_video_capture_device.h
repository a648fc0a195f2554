#pragma once

#include <gst/gst.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "capture/device/video_capture_device.h"
#include "capture/grabber/capture_stops.h"
#include "capture/linux/gst_ptr.h"
#include "capture/linux/linux_capture_session.h"

namespace capture {

// A camera of the Linux back end: a GStreamer device from the registry's device monitor. Its
// texts are read from the device on every call (see ReadDeviceText). Every start makes a new
// TLinuxCaptureSession (pipeline, grabber, frame pump), every stop ends it; the device itself
// keeps only the GStreamer device and the reason of its last failed start.
//
// Threads: main thread only (frames reach it through the session's grabber, whose event this
// device turns into its own OnSampleBufferReady with itself as sender). Stops follow the capture
// core's stop protocol (TCaptureStops): a stop made inside the session's own frame event sets
// its pipeline to NULL at once and joins its frame pump once the hand-over has ended.
class TLinuxVideoCaptureDevice : public TVideoCaptureDevice {
 public:
  // Takes a reference of `device`.
  TLinuxVideoCaptureDevice(TCaptureDeviceManager* manager, bool is_default, GstDevice* device);
  TLinuxVideoCaptureDevice(const TLinuxVideoCaptureDevice&) = delete;
  TLinuxVideoCaptureDevice& operator=(const TLinuxVideoCaptureDevice&) = delete;
  // Finishes pending stops (not from inside this device's own frame event).
  ~TLinuxVideoCaptureDevice() override;

  std::string_view ClassName() const override { return "TLinuxVideoCaptureDevice"; }

  std::string GetDeviceProperty(TProperty prop) const override;
  // The formats of the device's caps (ReadDeviceFormats).
  std::vector<TVideoFormat> GetFormats() const override;
  // Capturing exactly while a start's session runs.
  TCaptureDeviceState GetDeviceState() const override;

  // Of the current start: the caps of the frames the grabber receives, whether a videoconvert
  // runs for them, and the frames refused as short or corrupt (empty, false and 0 when stopped).
  std::string FrameCaps() const;
  bool Converts() const;
  std::uint64_t RefusedFrames() const;
  // The current start's session (null when stopped), for tests and diagnostics.
  TLinuxCaptureSession* Session() const { return session_.get(); }
  // Stopped sessions waiting for their frame pump to leave a hand-over.
  std::size_t DeferredStops() const { return stops_.Pending(); }
  // Of the current start (0 when stopped or before it): the time (100 ns units) of the camera's
  // first frame, handed over or not (see TLinuxCaptureSession::FirstFrameTime), and that of the
  // frame handed over last.
  std::int64_t FirstFrameTime() const;
  std::int64_t LastFrameTime() const { return session_ ? last_frame_time_ : 0; }

 protected:
  void DoStartCapture() override;
  void DoStopCapture() override;
  // The current start's grabber copies its latest frame; without a start there is no frame and
  // the bitmap stays as it is.
  void DoSampleBufferToBitmap(imaging::TBitmap& bitmap, bool set_size) override;

 private:
  TGstPtr<GstDevice> device_;
  std::unique_ptr<TLinuxCaptureSession> session_;
  TCaptureStops stops_;  // after session_: destroyed first
  std::int64_t last_frame_time_ = 0;
};

}  // namespace capture
