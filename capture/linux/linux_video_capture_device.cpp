#include "capture/linux/linux_video_capture_device.h"

#include <algorithm>
#include <utility>

#include "capture/linux/gst_device_text.h"

namespace capture {

TLinuxVideoCaptureDevice::TLinuxVideoCaptureDevice(TCaptureDeviceManager* manager, bool is_default,
                                                   GstDevice* device)
    : TVideoCaptureDevice(manager, is_default),
      FDevice(device != nullptr ? GST_DEVICE(gst_object_ref(device)) : nullptr) {}

TLinuxVideoCaptureDevice::~TLinuxVideoCaptureDevice() {
  // Outside the frame event that deferred them, their hand-overs can be waited for. The wait
  // serves main-thread calls, a continuation queued earlier among them: it finds the list
  // already taken. Once every wait has returned none is queued any more, and those still
  // queued must not run on a destroyed device.
  std::vector<std::unique_ptr<TLinuxCaptureSession>> deferred = std::move(FDeferredStops);
  FDeferredStops.clear();
  for (auto& session : deferred)
    session->Grabber().BeginStop();
  runtime::TThread::RemoveQueuedEvents(
      runtime::TThreadMethod::Bind<&TLinuxVideoCaptureDevice::FinishDeferredStops>(this));
}

std::string TLinuxVideoCaptureDevice::GetDeviceProperty(TProperty prop) const {
  return ReadDeviceText(FDevice.get(), prop);
}

TCaptureDeviceState TLinuxVideoCaptureDevice::GetDeviceState() const {
  return FSession ? TCaptureDeviceState::Capturing : TCaptureDeviceState::Stopped;
}

void TLinuxVideoCaptureDevice::DoStartCapture() {
  if (FSession)
    return;
  FLastFrameTime = 0;
  FSession = TLinuxCaptureSession::Start(
      FDevice.get(),
      [this](runtime::TObject* /*grabber*/, std::int64_t time) {
        FLastFrameTime = time;
        SampleBufferReady(time);
      },
      FLastStartError);
}

void TLinuxVideoCaptureDevice::DoStopCapture() {
  // Outside a frame event the hand-overs of earlier deferred stops can be waited for now.
  std::erase_if(FDeferredStops, [](const std::unique_ptr<TLinuxCaptureSession>& session) {
    if (!session->Grabber().BeginStop())
      return false;
    session->Finish();
    return true;
  });
  if (!FSession)
    return;
  std::unique_ptr<TLinuxCaptureSession> session = std::move(FSession);
  if (!session->Stop(
          runtime::TThreadMethod::Bind<&TLinuxVideoCaptureDevice::FinishDeferredStops>(this)))
    FDeferredStops.push_back(std::move(session));
}

void TLinuxVideoCaptureDevice::FinishDeferredStops() {
  // Each queued call follows the end of the last hand-over of one deferred stop.
  std::erase_if(FDeferredStops, [](const std::unique_ptr<TLinuxCaptureSession>& session) {
    if (session->Grabber().HandOversInFlight() != 0)
      return false;
    session->Finish();
    return true;
  });
}

void TLinuxVideoCaptureDevice::DoSampleBufferToBitmap(imaging::TBitmap& bitmap, bool set_size) {
  if (FSession)
    FSession->Grabber().SampleBufferToBitmap(bitmap, set_size);
}

std::string TLinuxVideoCaptureDevice::FrameCaps() const {
  return FSession ? FSession->FrameCaps() : std::string();
}

bool TLinuxVideoCaptureDevice::Converts() const {
  return FSession && FSession->Converts();
}

std::int64_t TLinuxVideoCaptureDevice::FirstFrameTime() const {
  return FSession ? FSession->FirstFrameTime() : 0;
}

std::uint64_t TLinuxVideoCaptureDevice::RefusedFrames() const {
  return FSession ? FSession->RefusedFrames() : 0;
}

}  // namespace capture
