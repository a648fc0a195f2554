#include "capture/support/fake_back_end.h"

#include <algorithm>
#include <utility>

#include "imaging/bitmap/bitmap.h"
#include "imaging/bitmap/bitmap_data.h"

namespace capture_test {

using capture::TCaptureDeviceState;
using capture::TFrameSize;
using capture_conformance::TPixelFamily;

std::atomic<std::int64_t> TFakeStream::live_{0};

TFakeStream::TFakeStream(const TTestCamera& camera, capture::TSampleBufferReadyEvent on_frame)
    : camera_(camera), surface_(camera.size.X, camera.size.Y), grabber_(surface_) {
  grabber_.SetSampleBufferReady(std::move(on_frame));
  live_.fetch_add(1);
  thread_ = std::thread([this] { Present(); });
}

TFakeStream::~TFakeStream() {
  Stop();
  live_.fetch_sub(1);
}

void TFakeStream::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  stop_changed_.notify_all();
  if (thread_.joinable())
    thread_.join();
}

bool TFakeStream::WaitForStop() {
  std::unique_lock<std::mutex> lock(mutex_);
  stop_changed_.wait(lock, [this] { return stop_; });
  return true;
}

void TFakeStream::Present() {
  grabber_.StartPresenting();
  for (std::uint32_t n = 1;; ++n) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (stop_)
        break;
    }
    // A fault that stops delivering leaves the thread idle until the stop.
    bool idle = false;
    switch (camera_.fault) {
      case TFaultMode::DeliversNothing:
        idle = true;
        break;
      case TFaultMode::FailsDelivery:
        surface_.SetFailLoad(true);  // one failing frame, then nothing
        idle = n > 1;
        break;
      case TFaultMode::ErrorAfterFrames:
        idle = n > static_cast<std::uint32_t>(camera_.frames_before_fault);
        break;
      case TFaultMode::CorruptFrames:
        surface_.SetFailLoad(n % 2 == 1);  // every other frame cannot be read
        break;
      case TFaultMode::None:
      case TFaultMode::FailsToStart:
        break;
    }
    if (idle && WaitForStop())
      break;
    surface_.SetFrameNumber(n);
    grabber_.PresentImage(static_cast<std::int64_t>(n) * 333'333);
  }
  grabber_.StopPresenting();
}

TFakeCamera::TFakeCamera(capture::TCaptureDeviceManager* manager, bool is_default,
                         TTestCamera camera)
    : TVideoCaptureDevice(manager, is_default), camera_(std::move(camera)) {}

namespace {

// A stopped fake stream for the stop protocol: its thread is ended once it has left the
// hand-over.
class TStoppingStream final : public capture::IStoppingStart {
 public:
  explicit TStoppingStream(std::unique_ptr<TFakeStream> stream) : stream_(std::move(stream)) {}
  capture::TFrameGrabber* Grabber() override { return &stream_->Grabber(); }
  void Finish() override { stream_->Stop(); }

 private:
  std::unique_ptr<TFakeStream> stream_;
};

}  // namespace

TFakeCamera::~TFakeCamera() = default;

std::string TFakeCamera::GetDeviceProperty(TProperty prop) const {
  switch (prop) {
    case TProperty::UniqueID:
      return camera_.unique_id;
    case TProperty::Name:
      return camera_.name;
    case TProperty::Description:
      return camera_.description;
  }
  return {};
}

TCaptureDeviceState TFakeCamera::GetDeviceState() const {
  return stream_ ? TCaptureDeviceState::Capturing : TCaptureDeviceState::Stopped;
}

void TFakeCamera::DoStartCapture() {
  stops_.FinishReady();
  if (camera_.fault == TFaultMode::FailsToStart) {
    SetLastStartError("The fake camera refuses every start.");
    return;  // a failed start: Stopped, nothing held, nothing raised
  }
  TTestCamera started = camera_;
  if (StartFormat()) {
    const auto offered = std::find_if(
        camera_.formats.begin(), camera_.formats.end(), [&](const capture::TVideoFormat& format) {
          return format.width == StartFormat()->width && format.height == StartFormat()->height;
        });
    if (offered == camera_.formats.end()) {
      // Refused, as a camera refuses a format it does not have.
      SetLastStartError("The fake camera does not offer " + capture::FormatText(*StartFormat()) +
                        ".");
      return;
    }
    started.size = {offered->width, offered->height};
  }
  SetLastStartError("");
  stream_ = std::make_unique<TFakeStream>(
      started,
      [this](runtime::TObject* /*sender*/, std::int64_t time) { SampleBufferReady(time); });
}

void TFakeCamera::DoStopCapture() {
  std::unique_ptr<capture::IStoppingStart> stopping;
  if (stream_)
    stopping = std::make_unique<TStoppingStream>(std::move(stream_));
  stops_.Stop(std::move(stopping));
}

void TFakeCamera::DoSampleBufferToBitmap(imaging::TBitmap& bitmap, bool set_size) {
  if (stream_)
    stream_->Grabber().SampleBufferToBitmap(bitmap, set_size);
}

TFakeBackEndRegistry::TFakeBackEndRegistry(const std::vector<TTestCamera>& cameras) {
  bool first = true;
  for (const TTestCamera& camera : cameras) {
    CreateDevice<TFakeCamera>(first, camera);
    first = false;
  }
}

std::vector<TTestCamera> TFakeBackEnd::Cameras() {
  const auto camera = [](const char* name, const char* id, const char* description, TFrameSize size,
                         TFaultMode fault = TFaultMode::None) {
    TTestCamera c;
    c.name = name;
    c.unique_id = id;
    c.description = description;
    c.size = size;
    c.family = TPixelFamily::Rgb;
    c.fault = fault;
    c.formats = {{size.X, size.Y, 30, "RGB32"}};
    return c;
  };
  std::vector<TTestCamera> cameras = {
      camera("Fake camera", "fake:0", "pattern camera in this process", {64, 48}),
      camera("Small fake camera", "fake:1", "", {17, 9}),
      camera("Twin", "fake:2", "first of two", {32, 16}),
      camera("Twin", "fake:3", "second of two", {32, 16}),
      camera("Refuses to start", "fake:4", "", {8, 8}, TFaultMode::FailsToStart),
      camera("Delivers nothing", "fake:5", "", {8, 8}, TFaultMode::DeliversNothing),
      camera("Fails delivery", "fake:6", "", {8, 8}, TFaultMode::FailsDelivery),
      camera("Fails after frames", "fake:7", "", {8, 8}, TFaultMode::ErrorAfterFrames),
      camera("Corrupt frames", "fake:8", "", {8, 8}, TFaultMode::CorruptFrames),
  };
  cameras[7].frames_before_fault = 3;
  // One camera offers a second size.
  cameras[0].formats.push_back({20, 10, 15, "RGB32"});
  return cameras;
}

std::unique_ptr<capture::TCaptureDeviceManager> TFakeBackEnd::MakeRegistry() {
  return std::make_unique<TFakeBackEndRegistry>(Cameras());
}

std::optional<std::uint32_t> TFakeBackEnd::ExpectedPixel(const TTestCamera& camera,
                                                         std::uint64_t frame, std::int32_t x,
                                                         std::int32_t y, TFrameSize size) {
  if (size.X <= 0 || size.Y <= 0)
    return std::nullopt;
  // The fake surface samples the nearest pixel when it scales.
  return PatternPixel(static_cast<std::uint32_t>(frame), x * camera.size.X / size.X,
                      y * camera.size.Y / size.Y);
}

std::optional<std::uint64_t> TFakeBackEnd::FrameNumberOf(const TTestCamera& /*camera*/,
                                                         imaging::TBitmap& copy) {
  imaging::TBitmapData data;
  if (copy.IsEmpty() || !copy.Map(imaging::TMapAccess::Read, data))
    return std::nullopt;
  const std::uint32_t pixel = data.GetPixel(0, 0);
  copy.Unmap(data);
  return ((pixel >> 16) & 0xFFu) | (((pixel >> 8) & 0xFFu) << 8);
}

}  // namespace capture_test
