#include "capture/windows/windows_audio_capture_device.h"

#include <utility>

#include <new>

#include "capture/windows/avi_audio_writer.h"
#include "capture/windows/device_texts.h"
#include "runtime/windows/wide_text.h"

namespace capture::windows {

TWindowsAudioCaptureDevice::TWindowsAudioCaptureDevice(TCaptureDeviceManager* manager,
                                                       bool is_default, TComPtr<IMoniker> moniker,
                                                       IDirectShowApi& api)
    : TAudioCaptureDevice(manager, is_default), FApi(api), FMoniker(std::move(moniker)) {
  if (FMoniker) {
    FBindResult = FApi.BindToObject(*FMoniker.Get(), IID_IBaseFilter, FBaseFilter.PutVoid());
    if (FAILED(FBindResult))
      FBaseFilter.Reset();
  } else {
    FBindResult = E_POINTER;
  }
}

std::string TWindowsAudioCaptureDevice::GetDeviceProperty(TProperty prop) const {
  switch (prop) {
    case TProperty::UniqueID:
      return ReadDeviceText(FApi, FMoniker.Get(), L"WaveInID");
    case TProperty::Name:
      return ReadDeviceText(FApi, FMoniker.Get(), L"FriendlyName");
    case TProperty::Description:
      return ReadDeviceText(FApi, FMoniker.Get(), L"Description");
  }
  return {};
}

TCaptureDeviceState TWindowsAudioCaptureDevice::GetDeviceState() const {
  return FMediaControl ? TCaptureDeviceState::Capturing : TCaptureDeviceState::Stopped;
}

std::string TWindowsAudioCaptureDevice::GetFilterString() const {
  return "AVI files (*.avi)|*.avi";
}

void TWindowsAudioCaptureDevice::DoStartCapture() {
  FLastStartError.clear();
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
        StartFailureText("The audio input's capture filter could not be made", FBindResult));
  hr = FApi.AddFilter(*FGraphBuilder.Get(), *FBaseFilter.Get(), L"Capture");
  if (FAILED(hr))
    return FailStart(
        StartFailureText("The audio input could not be added to the filter graph", hr));
  if (FileName().empty())
    return FailStart("No file to record into was given.");
  // The recording: the input into an AVI writer of ours on FileName.
  auto* recorder = new (std::nothrow) TAviAudioWriter(runtime::Utf8ToUtf16(FileName()));
  auto writer = TComPtr<IBaseFilter>::Attach(recorder);
  hr = writer ? FApi.AddFilter(*FGraphBuilder.Get(), *writer.Get(), L"AVI Writer") : E_OUTOFMEMORY;
  if (FAILED(hr))
    return FailStart(StartFailureText("The recording file could not be set up", hr));
  hr = FApi.RenderStream(*FCaptureGraphBuilder.Get(), &PIN_CATEGORY_CAPTURE, &MEDIATYPE_Audio,
                         *FBaseFilter.Get(), writer.Get());
  if (FAILED(hr))
    return FailStart(StartFailureText("The audio input could not be connected to the file", hr));
  hr = recorder->Create();
  if (FAILED(hr))
    return FailStart(StartFailureText("The recording file could not be made", hr));
  if (!FMediaControl)
    return FailStart(StartFailureText("The filter graph has no media control", E_NOINTERFACE));
  hr = RunGraph(FApi, *FMediaControl.Get());
  if (FAILED(hr))
    return FailStart(StartFailureText("The audio input could not start", hr));
}

void TWindowsAudioCaptureDevice::FailStart(std::string reason) {
  TearDown();
  FLastStartError = std::move(reason);
}

void TWindowsAudioCaptureDevice::DoStopCapture() {
  if (FMediaControl)
    TearDown();
}

void TWindowsAudioCaptureDevice::TearDown() {
  // Stopping ends the recording; releasing the graph closes the file.
  if (FMediaControl)
    FApi.Stop(*FMediaControl.Get());
  FMediaControl.Reset();
  FCaptureGraphBuilder.Reset();
  FGraphBuilder.Reset();
}

}  // namespace capture::windows
