#include "capture/windows/windows_video_capture_device.h"

#include <utility>

#include "capture/windows/device_texts.h"
#include "runtime/thread.h"

namespace capture::windows {

TWindowsVideoCaptureDevice::TWindowsVideoCaptureDevice(TCaptureDeviceManager* manager,
                                                       bool is_default, TComPtr<IMoniker> moniker,
                                                       IDirectShowApi& api)
    : TVideoCaptureDevice(manager, is_default), FApi(api), FMoniker(std::move(moniker)) {
  if (FMoniker) {
    FBindResult = FApi.BindToObject(*FMoniker.Get(), IID_IBaseFilter, FBaseFilter.PutVoid());
    if (FAILED(FBindResult))
      FBaseFilter.Reset();
  } else {
    FBindResult = E_POINTER;
  }
}

TWindowsVideoCaptureDevice::~TWindowsVideoCaptureDevice() {
  // Stopped by the deleter already; a stop still waiting for its hand-over ends now, and a
  // continuation queued for it must not run on a destroyed device.
  FinishPendingStop();
  runtime::TThread::RemoveQueuedEvents(
      runtime::TThreadMethod::Bind<&TWindowsVideoCaptureDevice::FinishPendingStop>(this));
}

std::string TWindowsVideoCaptureDevice::GetDeviceProperty(TProperty prop) const {
  switch (prop) {
    case TProperty::UniqueID:
      return ReadDeviceText(FApi, FMoniker.Get(), L"DevicePath");
    case TProperty::Name:
      return ReadDeviceText(FApi, FMoniker.Get(), L"FriendlyName");
    case TProperty::Description:
      return ReadDeviceText(FApi, FMoniker.Get(), L"Description");
  }
  return {};
}

TCaptureDeviceState TWindowsVideoCaptureDevice::GetDeviceState() const {
  return FMediaControl ? TCaptureDeviceState::Capturing : TCaptureDeviceState::Stopped;
}

void TWindowsVideoCaptureDevice::DoStartCapture() {
  FLastStartError.clear();
  FinishPendingStop();
  if (FPendingStop)
    return FailStart("The camera is still stopping; start it again once its last frame is done.");
  HRESULT hr = FApi.CoCreateInstance(CLSID_CaptureGraphBuilder2, CLSCTX_INPROC_SERVER,
                                     IID_ICaptureGraphBuilder2, FCaptureGraphBuilder.PutVoid());
  if (FAILED(hr))
    return FailStart(StartFailureText("The capture graph builder could not be created", hr));
  hr = FApi.CoCreateInstance(CLSID_FilterGraph, CLSCTX_INPROC_SERVER, IID_IFilterGraph2,
                             FGraphBuilder.PutVoid());
  if (FAILED(hr))
    return FailStart(StartFailureText("The filter graph could not be created", hr));
  FApi.SetFiltergraph(*FCaptureGraphBuilder.Get(), FGraphBuilder.Get());
  FApi.QueryMediaControl(*FGraphBuilder.Get(), FMediaControl.Put());
  if (!FBaseFilter)
    return FailStart(
        StartFailureText("The camera's capture filter could not be made", FBindResult));
  hr = FApi.AddFilter(*FGraphBuilder.Get(), *FBaseFilter.Get(), L"Capture");
  if (FAILED(hr))
    return FailStart(StartFailureText("The camera could not be added to the filter graph", hr));

  FVMRRenderer = std::make_unique<TVMRRenderer>(FApi);
  FVMRRenderer->SetSampleBufferReady([this](runtime::TObject* sender, std::int64_t time) {
    VMRRendererSampleReady(sender, time);
  });
  // Without its grabber in the graph the camera would run and report Capturing without ever
  // delivering a frame.
  if (!FVMRRenderer->AddToGraph(*FGraphBuilder.Get()))
    return FailStart(
        StartFailureText("The video renderer could not be set up", FVMRRenderer->LastError()));
  hr = FApi.RenderStream(*FCaptureGraphBuilder.Get(), &PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video,
                         *FBaseFilter.Get(), FVMRRenderer->Filter());
  if (FAILED(hr))
    return FailStart(
        StartFailureText("The camera could not be connected to the video renderer", hr));
  if (!FMediaControl)
    return FailStart(StartFailureText("The filter graph has no media control", E_NOINTERFACE));
  hr = RunGraph(FApi, *FMediaControl.Get());
  if (FAILED(hr))
    return FailStart(StartFailureText("The camera could not start", hr));
}

void TWindowsVideoCaptureDevice::FailStart(std::string reason) {
  StopGraph();
  FLastStartError = std::move(reason);
}

void TWindowsVideoCaptureDevice::DoStopCapture() {
  // A stop left for later by a stop inside a frame event ends here, outside any.
  FinishPendingStop();
  if (!FMediaControl)
    return;
  StopGraph();
}

void TWindowsVideoCaptureDevice::StopGraph() {
  TGraph graph{std::move(FGraphBuilder), std::move(FCaptureGraphBuilder), std::move(FMediaControl),
               std::move(FVMRRenderer)};
  // No frame is handed over from here on; one already waiting is served first, so that the
  // graph's Stop below never waits for a renderer thread that waits for this thread.
  if (graph.FVMRRenderer &&
      !graph.FVMRRenderer->Grabber().BeginStop(
          runtime::TThreadMethod::Bind<&TWindowsVideoCaptureDevice::FinishPendingStop>(this))) {
    // Called inside a frame event whose hand-over is still in flight: the rest of the stop runs
    // on the main thread once that hand-over has ended.
    FPendingStop = std::make_unique<TGraph>(std::move(graph));
    return;
  }
  TearDown(graph);
}

void TWindowsVideoCaptureDevice::TearDown(TGraph& graph) {
  if (graph.FMediaControl)
    FApi.Stop(*graph.FMediaControl.Get());
  graph.FMediaControl.Reset();
  graph.FCaptureGraphBuilder.Reset();
  graph.FGraphBuilder.Reset();
  // The graph is given up first; the grabber then releases the last references to its renderer.
  graph.FVMRRenderer.reset();
}

void TWindowsVideoCaptureDevice::FinishPendingStop() {
  // Still inside the frame event whose hand-over holds it: later.
  if (!FPendingStop ||
      (FPendingStop->FVMRRenderer && !FPendingStop->FVMRRenderer->Grabber().BeginStop()))
    return;
  // The stop ends here: a continuation its grabber queued before has nothing left to do, and
  // none is queued after this point.
  runtime::TThread::RemoveQueuedEvents(
      runtime::TThreadMethod::Bind<&TWindowsVideoCaptureDevice::FinishPendingStop>(this));
  std::unique_ptr<TGraph> graph = std::move(FPendingStop);
  TearDown(*graph);
}

void TWindowsVideoCaptureDevice::DoSampleBufferToBitmap(imaging::TBitmap& bitmap, bool set_size) {
  if (FVMRRenderer)
    FVMRRenderer->SampleBufferToBitmap(bitmap, set_size);
}

void TWindowsVideoCaptureDevice::VMRRendererSampleReady(runtime::TObject* /*sender*/,
                                                        std::int64_t time) {
  SampleBufferReady(time);
}

}  // namespace capture::windows
