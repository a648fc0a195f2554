#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "capture/conformance/capture_conformance.h"
#include "capture/device/capture_device_manager.h"
#include "capture/device/video_capture_device.h"
#include "capture/grabber/capture_stops.h"
#include "capture/grabber/frame_grabber.h"
#include "capture/support/fake_frame_surface.h"
#include "runtime/thread.h"

namespace capture_test {

using capture_conformance::TFaultMode;
using capture_conformance::TTestCamera;

// One start of a fake camera: a grabber on a fake surface and a thread that presents pattern
// frames 1, 2, 3, ... through it, like a renderer's thread (times 333,333 apart, 100 ns units).
// Created and destroyed on the main thread; the thread only presents. Stop ends the thread;
// call it after the grabber's BeginStop returned true.
class TFakeStream {
 public:
  TFakeStream(const TTestCamera& camera, capture::TSampleBufferReadyEvent on_frame);
  TFakeStream(const TFakeStream&) = delete;
  TFakeStream& operator=(const TFakeStream&) = delete;
  ~TFakeStream();

  capture::TFrameGrabber& Grabber() { return grabber_; }
  // Ends the presenting thread (it presents no frame once stopping has begun).
  void Stop();

  // Streams alive in this process (each holds a grabber and a thread).
  static std::int64_t Live() { return live_.load(); }

 private:
  void Present();
  bool WaitForStop();  // the thread's idle wait (a fault that stops delivering)

  const TTestCamera camera_;
  TFakeFrameSurface surface_;
  capture::TFrameGrabber grabber_;
  std::mutex mutex_;
  std::condition_variable stop_changed_;
  bool stop_ = false;  // guarded by mutex_
  std::thread thread_;

  static std::atomic<std::int64_t> live_;
};

// A camera of the fake back end. A start makes a TFakeStream (or fails, for FailsToStart, with
// its reason); stops follow the capture core's stop protocol (TCaptureStops). Main thread only.
class TFakeCamera final : public capture::TVideoCaptureDevice {
 public:
  TFakeCamera(capture::TCaptureDeviceManager* manager, bool is_default, TTestCamera camera);
  ~TFakeCamera() override;

  std::string GetDeviceProperty(TProperty prop) const override;
  capture::TCaptureDeviceState GetDeviceState() const override;
  std::vector<capture::TVideoFormat> GetFormats() const override { return camera_.formats; }

 protected:
  // A start format of another size than those offered fails the start.
  void DoStartCapture() override;
  void DoStopCapture() override;
  void DoSampleBufferToBitmap(imaging::TBitmap& bitmap, bool set_size) override;

 private:
  TTestCamera camera_;
  std::unique_ptr<TFakeStream> stream_;  // the current start
  capture::TCaptureStops stops_;         // after stream_: destroyed first
};

// The fake back end's registry: one TFakeCamera per test camera, the first the default.
class TFakeBackEndRegistry : public capture::TCaptureDeviceManager {
 public:
  explicit TFakeBackEndRegistry(const std::vector<TTestCamera>& cameras);
};

// The in-process fake back end for the conformance suite: cameras of two sizes, two with one
// name, and one camera per fault mode.
class TFakeBackEnd : public capture_conformance::ICaptureBackEnd {
 public:
  std::vector<TTestCamera> Cameras() override;
  std::unique_ptr<capture::TCaptureDeviceManager> MakeRegistry() override;
  std::optional<std::uint32_t> ExpectedPixel(const TTestCamera& camera, std::uint64_t frame,
                                             std::int32_t x, std::int32_t y,
                                             capture::TFrameSize size) override;
  std::optional<std::uint64_t> FrameNumberOf(const TTestCamera& camera,
                                             imaging::TBitmap& copy) override;
  std::int64_t LiveResources() override { return TFakeStream::Live(); }
};

}  // namespace capture_test
