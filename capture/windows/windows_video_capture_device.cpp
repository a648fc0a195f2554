#include "capture/windows/windows_video_capture_device.h"

#include <new>
#include <utility>

#include "capture/windows/device_texts.h"
#include "capture/windows/mjpeg/mjpeg_decoder_filter.h"
#include "capture/windows/stream_formats.h"
#include "runtime/thread.h"

namespace capture::windows {

TWindowsVideoCaptureDevice::TWindowsVideoCaptureDevice(TCaptureDeviceManager* manager,
                                                       bool is_default, TComPtr<IMoniker> moniker,
                                                       IDirectShowApi& api)
    : TVideoCaptureDevice(manager, is_default), TCaptureGraph(api, std::move(moniker), "camera") {}

// A stopped graph for the stop protocol: the graph's Stop runs only once the renderer's thread
// has left its hand-over (it would wait for that thread).
class TWindowsVideoCaptureDevice::TStoppingGraph final : public IStoppingStart {
 public:
  TStoppingGraph(IDirectShowApi& api, TGraph graph) : api_(api), graph_(std::move(graph)) {}
  TFrameGrabber* Grabber() override {
    return graph_.FVMRRenderer ? &graph_.FVMRRenderer->Grabber() : nullptr;
  }
  void Finish() override { TearDown(api_, graph_); }

 private:
  IDirectShowApi& api_;  // not owning
  TGraph graph_;
};

TWindowsVideoCaptureDevice::~TWindowsVideoCaptureDevice() = default;

std::string TWindowsVideoCaptureDevice::GetDeviceProperty(TProperty prop) const {
  switch (prop) {
    case TProperty::UniqueID:
      return ReadDeviceText(api_, FMoniker.Get(), L"DevicePath");
    case TProperty::Name:
      return ReadDeviceText(api_, FMoniker.Get(), L"FriendlyName");
    case TProperty::Description:
      return ReadDeviceText(api_, FMoniker.Get(), L"Description");
  }
  return {};
}

std::vector<TVideoFormat> TWindowsVideoCaptureDevice::GetFormats() const {
  return ReadStreamFormats(api_, FBaseFilter.Get());
}

TCaptureDeviceState TWindowsVideoCaptureDevice::GetDeviceState() const {
  return FMediaControl || start_held_back_ ? TCaptureDeviceState::Capturing
                                           : TCaptureDeviceState::Stopped;
}

void TWindowsVideoCaptureDevice::DoStartCapture() {
  SetLastStartError("");
  stops_.FinishReady();
  if (stops_.Pending() > 0) {
    // The capture filter is still in the graph of a stop made inside its frame event; it can
    // join a new graph only once that one has been torn down (StartHeldBack).
    start_held_back_ = true;
    return;
  }
  StartGraph();
}

void TWindowsVideoCaptureDevice::StartHeldBack() {
  if (!start_held_back_ || stops_.Pending() > 0)
    return;
  start_held_back_ = false;
  StartGraph();
}

void TWindowsVideoCaptureDevice::StartGraph() {
  bool not_connected = false;
  std::string reason = BuildGraph(false, not_connected);
  // The system inserts its own decompressor for a camera that sends Motion JPEG while
  // connecting; where it has none (Wine), the graph is built again with the program's own.
  if (not_connected && SendsMjpeg()) {
    ReleaseGraph();
    FVMRRenderer.reset();
    reason = BuildGraph(true, not_connected);
  }
  if (!reason.empty())
    return FailStart(std::move(reason));
  reason = RunBuiltGraph();
  if (!reason.empty())
    return FailStart(std::move(reason));
}

bool TWindowsVideoCaptureDevice::SendsMjpeg() const {
  const TMediaTypePtr current = CurrentStreamFormat(api_, *FBaseFilter.Get());
  return current && current->subtype == MEDIASUBTYPE_MJPG;
}

std::string TWindowsVideoCaptureDevice::BuildGraph(bool own_mjpeg_decoder, bool& not_connected) {
  not_connected = false;
  std::string reason = SetUpGraph();
  if (!reason.empty())
    return reason;
  HRESULT hr = S_OK;

  // A chosen format is set before the pin is connected (set on a connected pin behind the
  // Smart Tee no frame would pass).
  if (StartFormat()) {
    if (!own_format_)
      own_format_ = CurrentStreamFormat(api_, *FBaseFilter.Get());
    hr = ApplyStreamFormat(api_, *FBaseFilter.Get(), *StartFormat());
    if (FAILED(hr))
      return StartFailureText(
          ("The camera refused the format " + FormatText(*StartFormat())).c_str(), hr);
  } else if (own_format_) {
    hr = RestoreStreamFormat(api_, *FBaseFilter.Get(), *own_format_);
    if (FAILED(hr))
      return StartFailureText("The camera's own format could not be set again", hr);
  }

  FVMRRenderer = std::make_unique<TVMRRenderer>(api_);
  FVMRRenderer->SetSampleBufferReady([this](runtime::TObject* sender, std::int64_t time) {
    VMRRendererSampleReady(sender, time);
  });
  // Without its grabber in the graph the camera would run and report Capturing without ever
  // delivering a frame.
  if (!FVMRRenderer->AddToGraph(*FGraphBuilder.Get()))
    return StartFailureText("The video renderer could not be set up", FVMRRenderer->LastError());
  // The graph holds the decoder from here on.
  TComPtr<IBaseFilter> decoder;
  if (own_mjpeg_decoder) {
    decoder = TComPtr<IBaseFilter>::Attach(new (std::nothrow) TMjpegDecoderFilter);
    hr = decoder ? api_.AddFilter(*FGraphBuilder.Get(), *decoder.Get(), L"MJPEG Decoder")
                 : E_OUTOFMEMORY;
    if (FAILED(hr))
      return StartFailureText("The camera's picture decoder could not be set up", hr);
  }
  hr = api_.RenderStream(*FCaptureGraphBuilder.Get(), &PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video,
                         *FBaseFilter.Get(), decoder.Get(), FVMRRenderer->Filter());
  if (FAILED(hr)) {
    not_connected = true;
    return StartFailureText("The camera could not be connected to the video renderer", hr);
  }
  return {};
}

void TWindowsVideoCaptureDevice::FailStart(std::string reason) {
  StopGraph();
  SetLastStartError(std::move(reason));
}

void TWindowsVideoCaptureDevice::DoStopCapture() {
  start_held_back_ = false;
  StopGraph();
}

void TWindowsVideoCaptureDevice::StopGraph() {
  std::unique_ptr<IStoppingStart> stopping;
  if (FMediaControl || FGraphBuilder || FCaptureGraphBuilder || FVMRRenderer) {
    stopping = std::make_unique<TStoppingGraph>(
        api_, TGraph{std::move(FGraphBuilder), std::move(FCaptureGraphBuilder),
                     std::move(FMediaControl), std::move(FVMRRenderer)});
  }
  // No frame is handed over from here on, and one waiting is let go first, so that the graph's
  // Stop never waits for a renderer thread that waits for this thread.
  stops_.Stop(std::move(stopping));
}

void TWindowsVideoCaptureDevice::TearDown(IDirectShowApi& api, TGraph& graph) {
  ReleaseGraph(api, graph.FMediaControl, graph.FCaptureGraphBuilder, graph.FGraphBuilder);
  // The graph is given up first; the grabber then releases the last references to its renderer.
  graph.FVMRRenderer.reset();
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
