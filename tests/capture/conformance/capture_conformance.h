#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "capture/device/capture_device_manager.h"
#include "capture/device/video_capture_device.h"
#include "capture/grabber/frame_surface.h"
#include "runtime/main_thread_wait.h"

namespace imaging {
class TBitmap;
}

namespace capture_conformance {

// How a test camera's native frames are coded; decides how exact a converted pixel must be.
enum class TPixelFamily : std::uint8_t { Rgb, Yuv, Mjpeg };

// The faults a test camera can be made with, and what the suite expects of each:
// - FailsToStart: every start fails; the device stays Stopped and nothing is raised.
// - DeliversNothing: starts, never delivers a frame.
// - FailsDelivery: starts, but no frame reaches the frame event.
// - ErrorAfterFrames: delivers `frames_before_fault` frames, then the stream fails.
// - CorruptFrames: some frames are corrupt; those never reach the frame event, the others are
//   exact.
// Whatever the fault, a stop leaves the device Stopped with nothing of its start left.
enum class TFaultMode : std::uint8_t {
  None,
  FailsToStart,
  DeliversNothing,
  FailsDelivery,
  ErrorAfterFrames,
  CorruptFrames
};

// One test camera of the back end, as its registry lists it.
struct TTestCamera {
  std::string name;
  std::string unique_id;
  std::string description;
  capture::TFrameSize size;  // the size of every frame it delivers
  TPixelFamily family = TPixelFamily::Rgb;
  TFaultMode fault = TFaultMode::None;
  std::int32_t frames_before_fault = 0;  // ErrorAfterFrames only
  // Largest difference per colour channel between a copied pixel and the pattern (rounding of
  // the conversion; 0 for RGB sources).
  std::int32_t tolerance = 0;
  // The formats the camera offers (TVideoCaptureDevice::Formats), its default, of `size`,
  // first.
  std::vector<capture::TVideoFormat> formats;
};

// What a back end supplies to run the conformance suite. Made by the instantiation's factory
// on the test's main thread after runtime::InitThreadModule, destroyed there before
// runtime::DoneThreadModule (so it may make and destroy a platform object). Every member is
// called on the main thread.
class ICaptureBackEnd {
 public:
  virtual ~ICaptureBackEnd() = default;

  // The back end's test cameras, in the order its registry lists them.
  virtual std::vector<TTestCamera> Cameras() = 0;
  // A new registry (the target's, or its test double) listing the test cameras as its video
  // devices; used as the process's registry through TCaptureDeviceManager::SetManagerFactory.
  virtual std::unique_ptr<capture::TCaptureDeviceManager> MakeRegistry() = 0;
  // The pattern's pixel (x, y) of frame `frame` as 0xAARRGGBB (alpha ignored) when the frame
  // is delivered at `size` (the camera's own size, or a scaled one); nullopt where the pattern
  // gives no exact value at that size (e.g. edges blurred by scaling).
  virtual std::optional<std::uint32_t> ExpectedPixel(const TTestCamera& camera, std::uint64_t frame,
                                                     std::int32_t x, std::int32_t y,
                                                     capture::TFrameSize size) = 0;
  // The frame number shown by a copy of a frame at the camera's own size; nullopt when the
  // copy shows none.
  virtual std::optional<std::uint64_t> FrameNumberOf(const TTestCamera& camera,
                                                     imaging::TBitmap& copy) = 0;
  // A count of what the back end's starts hold (graphs or pipelines, grabbers, streaming
  // threads, ...); after every stop it is back at its value before the start. A stop from
  // inside the camera's own frame event may leave its start for later (see TFrameGrabber::
  // BeginStop); the next stop outside any frame event finishes it.
  virtual std::int64_t LiveResources() = 0;
  // Whether a start made while a stop from inside the camera's own frame event is still pending
  // delivers frames before that event has returned (false: the start is held back until then,
  // the device reporting Capturing meanwhile).
  virtual bool StartsWhileAStopIsPending() { return true; }
  // Serves main-thread calls (and whatever the platform needs served on the main thread)
  // until `done` is signalled.
  virtual void ServeUntil(runtime::TMainThreadWait& done) { done.Wait(); }
};

using TBackEndFactory = std::function<std::unique_ptr<ICaptureBackEnd>()>;

struct TConformanceParam {
  std::string name;
  TBackEndFactory factory;
};

// The suite's fixture: the call queue with this thread as the main thread, the back end, and
// its registry as the process's; all torn down again after each test.
class CaptureConformance : public ::testing::TestWithParam<TConformanceParam> {
 protected:
  void SetUp() override;
  void TearDown() override;

  ICaptureBackEnd& BackEnd() { return *back_end_; }
  capture::TCaptureDeviceManager& Registry();
  // The camera and its device; the first camera with `fault` (skips the test when none); the
  // `nth` one (from 0) with FindCameras.
  const TTestCamera* FindCamera(TFaultMode fault, std::size_t nth = 0);
  capture::TVideoCaptureDevice& DeviceOf(const TTestCamera& camera);
  // The first camera without faults, its device, and the back end's resource count taken now,
  // before the test starts it; `camera` is null where the back end has none (the test skips).
  struct TGoodCamera {
    const TTestCamera* camera = nullptr;
    capture::TVideoCaptureDevice* device = nullptr;
    std::int64_t baseline = 0;
  };
  TGoodCamera GoodCamera();

  // Serves main-thread calls until the device has raised `count` more frame events.
  void WaitForFrames(capture::TVideoCaptureDevice& device, int count);
  // Starts the device, serves until it has raised `count` frame events, and stops it.
  void CaptureFrames(capture::TVideoCaptureDevice& device, int count);
  // After what a test did to the device, it still starts and delivers frames without a
  // handler, and its stop leaves the back end's resources at `baseline`.
  void ExpectStartsAgain(capture::TVideoCaptureDevice& device, std::int64_t baseline);

  // Why a test that needs a camera without faults skips on a back end that has none.
  static constexpr const char* kNoGoodCamera = "no camera without faults";

  std::vector<TTestCamera> cameras_;

 private:
  std::unique_ptr<ICaptureBackEnd> back_end_;
};

// Defined in capture_conformance.cpp; referenced by the instantiation so that the suite's
// object file is always linked in.
bool LinkCaptureConformance();

}  // namespace capture_conformance

// Instantiates the suite for one back end, in a test source of the back end's test folder
// (which links the capture_conformance library):
//   CAPTURE_CONFORMANCE_INSTANTIATE(Linux, [] { return std::make_unique<TLinuxBackEnd>(); });
#define CAPTURE_CONFORMANCE_INSTANTIATE(prefix, factory)                              \
  namespace capture_conformance {                                                     \
  INSTANTIATE_TEST_SUITE_P(prefix, CaptureConformance,                                \
                           ::testing::Values(TConformanceParam{#prefix, factory}),    \
                           [](const ::testing::TestParamInfo<TConformanceParam>& p) { \
                             return p.param.name;                                     \
                           });                                                        \
  [[maybe_unused]] static const bool prefix##_capture_conformance_linked =            \
      LinkCaptureConformance();                                                       \
  }                                                                                   \
  static_assert(true, "")
