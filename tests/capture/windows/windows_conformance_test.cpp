// The capture back ends' conformance suite against the Windows back end: the registry of the
// system device enumerator listing virtual cameras registered in the test's prefix, each
// start a graph through Wine's capture graph builder, VMR-9 and Direct3D 9.
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "capture/conformance/capture_conformance.h"
#include "capture/windows/support/failing_direct_show_api.h"
#include "capture/windows/support/registered_cameras.h"
#include "capture/windows/virtual_camera/virtual_camera_config.h"
#include "capture/windows/virtual_camera/virtual_camera_pattern.h"
#include "capture/windows/windows_capture_device_manager.h"
#include "imaging/bitmap/bitmap.h"
#include "imaging/bitmap/bitmap_data.h"

namespace {

using namespace capture::virtual_camera;
using capture_conformance::TFaultMode;
using capture_conformance::TPixelFamily;
using capture_conformance::TTestCamera;

struct TCameraPlan {
  TTestCamera camera;
  TVirtualCameraInstance instance;
};

capture::TVideoFormat ListedFormat(const TVirtualCameraFormat& format) {
  // The coding is the format text's first word ("YUY2 320x240 30").
  const std::string text = FormatText(format);
  return {format.width, format.height, static_cast<double>(format.frames_per_second),
          text.substr(0, text.find(' '))};
}

// `plan` offering `more` formats after its own.
TCameraPlan WithMoreFormats(TCameraPlan plan, const std::vector<TVirtualCameraFormat>& more) {
  plan.instance.config.more_formats = more;
  for (const TVirtualCameraFormat& format : more)
    plan.camera.formats.push_back(ListedFormat(format));
  return plan;
}

// One virtual camera; `key` orders the entries as the enumerator lists them.
TCameraPlan Plan(const char* key, const char* name, const char* format_text, TFaultMode fault,
                 TVirtualCameraFault camera_fault = TVirtualCameraFault::None, int fault_after = 0,
                 const char* description = nullptr) {
  TCameraPlan plan;
  plan.instance = capture::testing_support::CameraInstance(key, name, format_text);
  plan.instance.config.fault = camera_fault;
  plan.instance.config.fault_after_frames = fault_after;
  if (description)
    plan.instance.description = description;
  const TVirtualCameraFormat& format = plan.instance.config.format;
  plan.camera.name = name;
  plan.camera.unique_id = plan.instance.device_path;
  plan.camera.description = description ? description : "";
  plan.camera.size = {format.width, format.height};
  plan.camera.family = format.subtype == TPatternFormat::YUY2   ? TPixelFamily::Yuv
                       : format.subtype == TPatternFormat::MJPG ? TPixelFamily::Mjpeg
                                                                : TPixelFamily::Rgb;
  plan.camera.fault = fault;
  plan.camera.frames_before_fault = fault_after;
  plan.camera.tolerance = format.subtype == TPatternFormat::YUY2   ? kYuvTolerance
                          : format.subtype == TPatternFormat::MJPG ? kJpegTolerance
                                                                   : 0;
  // The virtual camera offers its own format first, then its further ones.
  plan.camera.formats = {ListedFormat(format)};
  return plan;
}

std::vector<TCameraPlan> Plans() {
  return {
      Plan("Conformance1", "Virtual RGB32", "RGB32 320x240 30", TFaultMode::None, {}, 0,
           "RGB32 test pattern"),
      WithMoreFormats(Plan("Conformance2", "Virtual YUY2", "YUY2 320x240 30", TFaultMode::None),
                      {{TPatternFormat::YUY2, 640, 480, 15},
                       {TPatternFormat::YUY2, 160, 120, 30},
                       {TPatternFormat::NV12, 640, 360, 30}}),
      Plan("Conformance3", "Refuses to connect", "RGB32 320x240 30", TFaultMode::FailsToStart,
           TVirtualCameraFault::FailConnect),
      Plan("Conformance4", "In use elsewhere", "RGB32 320x240 30", TFaultMode::FailsToStart,
           TVirtualCameraFault::FailDelivery),
      Plan("Conformance5", "Silent", "RGB32 320x240 30", TFaultMode::DeliversNothing,
           TVirtualCameraFault::NoFrames),
      Plan("Conformance6", "Breaks after a frame", "RGB32 320x240 30", TFaultMode::ErrorAfterFrames,
           TVirtualCameraFault::FailDelivery, 1),
      // Motion JPEG: Wine has no decompressor of its own, so these pass the program's decoder.
      Plan("Conformance7", "Virtual MJPG", "MJPG 320x240 30", TFaultMode::None),
      Plan("Conformance8", "Corrupt MJPG", "MJPG 320x240 30", TFaultMode::CorruptFrames,
           TVirtualCameraFault::CorruptFrames),
  };
}

// COM first, then the registered entries; the registry's graphs and renderers are watched
// through the seam it is given.
class TWindowsBackEnd final : public capture_conformance::ICaptureBackEnd {
 public:
  explicit TWindowsBackEnd(std::vector<TCameraPlan> plans)
      : plans_(std::move(plans)), registered_(Instances(plans_)) {}

  std::vector<TTestCamera> Cameras() override {
    std::vector<TTestCamera> cameras;
    for (const auto& plan : plans_)
      cameras.push_back(plan.camera);
    return cameras;
  }

  std::unique_ptr<capture::TCaptureDeviceManager> MakeRegistry() override {
    return std::make_unique<capture::windows::TWindowsCaptureDeviceManager>(api_);
  }

  std::optional<std::uint32_t> ExpectedPixel(const TTestCamera& camera, std::uint64_t frame,
                                             std::int32_t x, std::int32_t y,
                                             capture::TFrameSize size) override {
    const TVirtualCameraFormat& format = FormatOf(camera);
    if (JpegBlurred(format.subtype, format.width, format.height, static_cast<std::uint32_t>(frame),
                    x * format.width / size.X, y * format.height / size.Y))
      return std::nullopt;
    // Pixel pairs are uniform, so a halving (or the own size) samples the pattern exactly.
    return ExpectedBgra(format.subtype, format.width, format.height,
                        static_cast<std::uint32_t>(frame), x * format.width / size.X,
                        y * format.height / size.Y);
  }

  std::optional<std::uint64_t> FrameNumberOf(const TTestCamera& camera,
                                             imaging::TBitmap& copy) override {
    if (copy.IsEmpty())
      return std::nullopt;
    const TVirtualCameraFormat& format = FormatOf(camera);
    imaging::TBitmapData data;
    if (!copy.Map(imaging::TMapAccess::Read, data))
      return std::nullopt;
    const std::uint32_t counter = ReadCounter(
        format.width, format.height, data.Width(), data.Height(),
        [&](int x, int y) { return static_cast<int>((data.GetPixel(x, y) >> 16) & 0xFF); });
    copy.Unmap(data);
    return counter;
  }

  std::int64_t LiveResources() override { return api_.LiveObjects(); }
  // The camera's one capture filter joins a new graph only once the stopped one is torn down.
  bool StartsWhileAStopIsPending() override { return false; }

 private:
  static std::vector<TVirtualCameraInstance> Instances(const std::vector<TCameraPlan>& plans) {
    std::vector<TVirtualCameraInstance> instances;
    for (const auto& plan : plans)
      instances.push_back(plan.instance);
    return instances;
  }

  const TVirtualCameraFormat& FormatOf(const TTestCamera& camera) const {
    for (const auto& plan : plans_) {
      if (plan.camera.name == camera.name)
        return plan.instance.config.format;
    }
    return plans_.front().instance.config.format;
  }

  capture::testing_support::TComApartment com_;
  std::vector<TCameraPlan> plans_;
  capture::testing_support::TRegisteredCameras registered_;
  capture::testing_support::TFailingDirectShowApi api_;  // fails nothing; watches
};

}  // namespace

CAPTURE_CONFORMANCE_INSTANTIATE(Windows, [] { return std::make_unique<TWindowsBackEnd>(Plans()); });
// The same with a Motion JPEG camera as the only good one, so that every stop and start case
// (stops inside the frame event, with the hand-over pending, while the main thread is busy)
// runs with the program's decoder and its threads in the graph.
CAPTURE_CONFORMANCE_INSTANTIATE(WindowsMjpeg, [] {
  return std::make_unique<TWindowsBackEnd>(std::vector<TCameraPlan>{
      Plan("ConformanceMjpeg1", "Virtual MJPG only", "MJPG 320x240 30", TFaultMode::None),
      Plan("ConformanceMjpeg2", "Corrupt MJPG only", "MJPG 320x240 30", TFaultMode::CorruptFrames,
           TVirtualCameraFault::CorruptFrames)});
});
