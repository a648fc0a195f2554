#pragma once

#include <gst/gst.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "capture/device/video_capture_device.h"
#include "capture/grabber/frame_grabber.h"
#include "capture/linux/gst_ptr.h"
#include "capture/linux/linux_capture_session_observer.h"
#include "capture/linux/linux_frame_surface.h"
#include "runtime/thread.h"

namespace capture {

// One start of a Linux camera: a pipeline of the device's own element into an appsink that takes
// the camera's raw formats and MJPEG (a videoconvert in between only for a camera that offers
// none of them; a start in a chosen format holds the sink to its size and rate, otherwise the
// camera's default is taken), the frame grabber on a TLinuxFrameSurface, and the
// frame pump, a thread of the session's own that pulls each sample from the appsink and presents
// it to the grabber with its presentation time in units of 100 ns.
//
// Threads: made, stopped and destroyed on the main thread. Only the pump calls the grabber's
// presenting operations and the surface's Offer. The observer (see SetObserver) is called on the
// main thread when the session is made and has ended, and on the pump for the pump's events.
// GStreamer's streaming threads only fill the appsink, which holds one sample for the pump and
// holds the stream back while it is full; they never wait for the main thread, so stopping the
// pipeline (which flushes the sink) never does.
class TLinuxCaptureSession {
 public:
  // Builds the pipeline of `device` and starts it (StartPipeline); the grabber raises `on_frame`
  // for every frame handed over. A failed start gives null, everything released, with `error`
  // set to the reason (the texts of pipeline_start.h).
  static std::unique_ptr<TLinuxCaptureSession> Start(
      GstDevice* device, TSampleBufferReadyEvent on_frame, std::string& error,
      const std::optional<TVideoFormat>& format = {});

  TLinuxCaptureSession(const TLinuxCaptureSession&) = delete;
  TLinuxCaptureSession& operator=(const TLinuxCaptureSession&) = delete;
  // Stops (when not yet stopped) and finishes. Not while the pump waits in a hand-over that
  // the main thread cannot serve (see Stop).
  ~TLinuxCaptureSession();

  // Begins the grabber's stop (which serves a hand-over waiting for the main thread), lets go of
  // the samples held and sets the pipeline to NULL, which ends the pump's wait for samples; then
  // joins the pump and returns true. Called inside a frame event while the pump waits in its
  // hand-over, it cannot join: it returns false after stopping the pipeline, and `finish_later`
  // runs on the main thread once that hand-over has ended; Finish completes the stop there.
  bool Stop(runtime::TThreadMethod finish_later);
  // The part of Stop after the grabber's BeginStop: lets go of the samples held and sets the
  // pipeline to NULL (which never waits for the pump, also while it is in a hand-over).
  void StopStream();
  // Joins the pump; only once no hand-over of this session is in flight.
  void Finish();
  bool Finished() const { return !pump_.joinable(); }

  TFrameGrabber& Grabber() { return *grabber_; }
  // The caps of the frames the grabber receives, as text (empty before the first frame).
  std::string FrameCaps() const;
  // The time (100 ns units) of the first frame the camera sent in this start, whether or not it
  // was handed over (a newer one may have replaced it first); 0 when none had come when the start
  // returned. Frame n of the start is n frame durations later.
  std::int64_t FirstFrameTime() const { return first_frame_time_; }
  // Whether a videoconvert runs between the camera and the grabber.
  bool Converts() const { return converts_; }
  std::uint64_t RefusedFrames() const { return surface_.RefusedFrames(); }

  // Installs the observer that sessions made from now on report to (null: none, as in the
  // program); it must outlive them. Main thread.
  static void SetObserver(ILinuxCaptureSessionObserver* observer) {
    installed_observer_.store(observer);
  }

 private:
  TLinuxCaptureSession();
  bool Build(GstDevice* device, const std::optional<TVideoFormat>& format, std::string& error);
  bool Run(std::string& error);
  void Pump();

  TGstPtr<GstElement> pipeline_;
  TGstPtr<GstElement> sink_;
  bool converts_ = false;
  std::int64_t first_frame_time_ = 0;
  bool stopped_ = false;
  TLinuxFrameSurface surface_;
  std::unique_ptr<TFrameGrabber> grabber_;  // uses surface_
  std::atomic<bool> stopping_{false};
  // Not owning; set before the pump starts and never changed, so the pump reads it unlocked.
  ILinuxCaptureSessionObserver* const observer_;
  std::thread pump_;

  static inline std::atomic<ILinuxCaptureSessionObserver*> installed_observer_{nullptr};
};

}  // namespace capture
