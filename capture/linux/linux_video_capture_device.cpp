#include "capture/linux/linux_video_capture_device.h"

#include <utility>

#include "capture/linux/gst_device_formats.h"
#include "capture/linux/gst_device_text.h"

namespace capture {

TLinuxVideoCaptureDevice::TLinuxVideoCaptureDevice(TCaptureDeviceManager* manager, bool is_default,
                                                   GstDevice* device)
    : TVideoCaptureDevice(manager, is_default),
      device_(device != nullptr ? GST_DEVICE(gst_object_ref(device)) : nullptr) {}

namespace {

// A stopped session for the stop protocol: the pipeline goes at once, the pump is joined once
// it has left its hand-over.
class TStoppingSession final : public IStoppingStart {
 public:
  explicit TStoppingSession(std::unique_ptr<TLinuxCaptureSession> session)
      : session_(std::move(session)) {}
  TFrameGrabber* Grabber() override { return &session_->Grabber(); }
  void StopStream() override { session_->StopStream(); }
  void Finish() override { session_->Finish(); }

 private:
  std::unique_ptr<TLinuxCaptureSession> session_;
};

}  // namespace

TLinuxVideoCaptureDevice::~TLinuxVideoCaptureDevice() = default;

std::string TLinuxVideoCaptureDevice::GetDeviceProperty(TProperty prop) const {
  return ReadDeviceText(device_.get(), prop);
}

std::vector<TVideoFormat> TLinuxVideoCaptureDevice::GetFormats() const {
  return ReadDeviceFormats(device_.get());
}

TCaptureDeviceState TLinuxVideoCaptureDevice::GetDeviceState() const {
  return session_ ? TCaptureDeviceState::Capturing : TCaptureDeviceState::Stopped;
}

void TLinuxVideoCaptureDevice::DoStartCapture() {
  if (session_)
    return;
  // Outside a frame event the hand-overs of earlier deferred stops can be let go now.
  stops_.FinishReady();
  last_frame_time_ = 0;
  session_ = TLinuxCaptureSession::Start(
      device_.get(),
      [this](runtime::TObject* /*grabber*/, std::int64_t time) {
        last_frame_time_ = time;
        SampleBufferReady(time);
      },
      LastStartErrorField(), StartFormat());
}

void TLinuxVideoCaptureDevice::DoStopCapture() {
  std::unique_ptr<IStoppingStart> stopping;
  if (session_)
    stopping = std::make_unique<TStoppingSession>(std::move(session_));
  stops_.Stop(std::move(stopping));
}

void TLinuxVideoCaptureDevice::DoSampleBufferToBitmap(imaging::TBitmap& bitmap, bool set_size) {
  if (session_)
    session_->Grabber().SampleBufferToBitmap(bitmap, set_size);
}

std::string TLinuxVideoCaptureDevice::FrameCaps() const {
  return session_ ? session_->FrameCaps() : std::string();
}

bool TLinuxVideoCaptureDevice::Converts() const {
  return session_ && session_->Converts();
}

std::int64_t TLinuxVideoCaptureDevice::FirstFrameTime() const {
  return session_ ? session_->FirstFrameTime() : 0;
}

std::uint64_t TLinuxVideoCaptureDevice::RefusedFrames() const {
  return session_ ? session_->RefusedFrames() : 0;
}

}  // namespace capture
