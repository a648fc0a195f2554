// The capture conformance suite against the Linux back end: the real registry, devices,
// pipelines and grabber over the test cameras.
#include <gst/gst.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "capture/conformance/capture_conformance.h"
#include "capture/linux/gst_ptr.h"
#include "capture/linux/linux_capture_device_manager.h"
#include "capture/linux/linux_video_capture_device.h"
#include "capture/linux/support/session_counters.h"
#include "capture/linux/test_camera_pattern.h"
#include "capture/linux/test_camera_provider.h"

namespace {

using capture::TFrameSize;
using capture::TTestCameraFault;
using capture::TTestCameraSetup;
using capture_conformance::TFaultMode;
using capture_conformance::TPixelFamily;
using capture_conformance::TTestCamera;

constexpr std::string_view kTestPaths = "/test-cameras/";

bool IsTestDevice(GstDevice* device) {
  capture::TGstStructurePtr properties(gst_device_get_properties(device));
  const char* path =
      properties ? gst_structure_get_string(properties.get(), "device.path") : nullptr;
  return path != nullptr && std::string_view(path).starts_with(kTestPaths);
}

TFaultMode FaultOf(TTestCameraFault fault) {
  switch (fault) {
    case TTestCameraFault::None:
      return TFaultMode::None;
    case TTestCameraFault::NoElement:
    case TTestCameraFault::RefusesStart:
    case TTestCameraFault::ErrorOnStart:
      return TFaultMode::FailsToStart;
    case TTestCameraFault::DeliversNothing:
      return TFaultMode::DeliversNothing;
    case TTestCameraFault::ErrorAfterFrames:
      return TFaultMode::ErrorAfterFrames;
    case TTestCameraFault::CorruptJpeg:
    case TTestCameraFault::ShortFrames:
      return TFaultMode::CorruptFrames;
  }
  return TFaultMode::None;
}

// What the conformance suite needs to know of one test camera beyond its texts.
struct TCameraDetails {
  const TTestCameraSetup* setup;
  int fps_num;
  int fps_den;
  // Pixels whose neighbours within this many pixels share their colour keep it exactly (up to
  // the tolerance): wider for HD pictures, whose chroma GStreamer's test source subsamples with a
  // filter, and for MJPEG, whose blocks ring.
  double margin;
};

class TLinuxBackEnd : public capture_conformance::ICaptureBackEnd {
 public:
  TLinuxBackEnd() {
    capture::RegisterTestCameraProvider();
    capture::testing::SessionCounters();  // the sessions made from now on report to them
  }

  std::vector<TTestCamera> Cameras() override {
    std::vector<TTestCamera> cameras;
    details_.clear();
    for (const TTestCameraSetup& setup : capture::TestCameras()) {
      if (std::string_view(setup.device_class) != "Video/Source")
        continue;
      capture::TGstCapsPtr caps(gst_caps_from_string(setup.caps));
      const GstStructure* first = gst_caps_get_structure(caps.get(), 0);
      gint width = 0;
      gint height = 0;
      gint num = 0;
      gint den = 1;
      gst_structure_get_int(first, "width", &width);
      gst_structure_get_int(first, "height", &height);
      gst_structure_get_fraction(first, "framerate", &num, &den);
      const char* format = gst_structure_get_string(first, "format");
      const std::string_view format_name = format != nullptr ? format : "";
      TTestCamera camera;
      camera.name = setup.name;
      camera.unique_id = setup.path;
      camera.description = setup.description != nullptr ? setup.description : setup.device_class;
      camera.size = {width, height};
      camera.fault = FaultOf(setup.fault);
      camera.frames_before_fault =
          setup.fault == TTestCameraFault::ErrorAfterFrames ? setup.fault_frames : 0;
      const bool hd = height > 576;
      double margin = 1.5;
      if (gst_structure_has_name(first, "image/jpeg")) {
        camera.family = TPixelFamily::Mjpeg;
        camera.tolerance = 48;
        margin = 2.5;
      } else if (format_name == "BGRx" || format_name == "BGRA" || format_name == "RGB") {
        camera.family = TPixelFamily::Rgb;
        camera.tolerance = 0;
      } else {
        camera.family = TPixelFamily::Yuv;
        camera.tolerance = hd ? 12 : 6;
        margin = hd ? 2.5 : 1.5;
      }
      // Every structure of the table's caps is one fixed format.
      for (guint i = 0; i < gst_caps_get_size(caps.get()); ++i) {
        const GstStructure* offered = gst_caps_get_structure(caps.get(), i);
        capture::TVideoFormat listed;
        gint n = 0;
        gint d = 1;
        gst_structure_get_int(offered, "width", &listed.width);
        gst_structure_get_int(offered, "height", &listed.height);
        gst_structure_get_fraction(offered, "framerate", &n, &d);
        listed.frames_per_second = static_cast<double>(n) / d;
        const char* coding = gst_structure_get_string(offered, "format");
        listed.pixel_format = gst_structure_has_name(offered, "image/jpeg") ? "MJPG"
                              : coding != nullptr                           ? coding
                                                                            : "";
        camera.formats.push_back(listed);
      }
      cameras.push_back(camera);
      details_.push_back({&setup, num, den, margin});
    }
    cameras_ = cameras;
    return cameras;
  }

  std::unique_ptr<capture::TCaptureDeviceManager> MakeRegistry() override {
    auto registry = std::make_unique<capture::TLinuxCaptureDeviceManager>(IsTestDevice);
    registry_ = registry.get();
    return registry;
  }

  std::optional<std::uint32_t> ExpectedPixel(const TTestCamera& camera, std::uint64_t frame,
                                             std::int32_t x, std::int32_t y,
                                             TFrameSize size) override {
    // The suite asks pixel by pixel: the picture is worked out once per frame and size.
    if (!picture_ || picture_camera_ != camera.unique_id || picture_frame_ != frame ||
        picture_size_ != size) {
      picture_.emplace(static_cast<std::int64_t>(frame), camera.size.X, camera.size.Y, size.X,
                       size.Y, Details(camera).margin);
      picture_camera_ = camera.unique_id;
      picture_frame_ = frame;
      picture_size_ = size;
    }
    const auto color = picture_->At(x, y);
    if (!color)
      return std::nullopt;
    return 0xFF000000u | std::uint32_t{color->r} << 16 | std::uint32_t{color->g} << 8 | color->b;
  }

  // The frame being handed over, numbered by its time from the camera's first frame of the start
  // (the pattern repeats every few frames, so a copy alone does not tell its number); the suite
  // checks the copy against that frame's pattern.
  std::optional<std::uint64_t> FrameNumberOf(const TTestCamera& camera,
                                             imaging::TBitmap& /*copy*/) override {
    auto* device = registry_ != nullptr ? dynamic_cast<capture::TLinuxVideoCaptureDevice*>(
                                              registry_->GetDevicesByName(camera.name))
                                        : nullptr;
    // Twins share a name: the registry finds the later one; find this one by its path.
    for (std::int32_t i = 0; registry_ != nullptr && i < registry_->Count(); ++i) {
      if (registry_->GetDevice(i).UniqueID() == camera.unique_id)
        device = dynamic_cast<capture::TLinuxVideoCaptureDevice*>(&registry_->GetDevice(i));
    }
    if (device == nullptr)
      return std::nullopt;
    const TCameraDetails& details = Details(camera);
    const std::int64_t n = capture::test_camera::FrameIndex(
        device->LastFrameTime(), device->FirstFrameTime(), details.fps_num, details.fps_den);
    if (n < 0)
      return std::nullopt;
    return static_cast<std::uint64_t>(n);
  }

  std::int64_t LiveResources() override {
    const capture::testing::TSessionCounters& counters = capture::testing::SessionCounters();
    return counters.LiveSessions() + counters.RunningPumps();
  }

 private:
  const TCameraDetails& Details(const TTestCamera& camera) const {
    for (std::size_t i = 0; i < cameras_.size(); ++i) {
      if (cameras_[i].unique_id == camera.unique_id)
        return details_[i];
    }
    return details_.front();
  }

  std::vector<TTestCamera> cameras_;
  std::vector<TCameraDetails> details_;
  std::optional<capture::test_camera::TExpectedPicture> picture_;
  std::string picture_camera_;
  std::uint64_t picture_frame_ = 0;
  TFrameSize picture_size_;
  capture::TCaptureDeviceManager* registry_ = nullptr;  // not owning: the process's registry
};

}  // namespace

CAPTURE_CONFORMANCE_INSTANTIATE(Linux, [] { return std::make_unique<TLinuxBackEnd>(); });
