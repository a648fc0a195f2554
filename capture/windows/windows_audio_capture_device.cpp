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
    : TAudioCaptureDevice(manager, is_default),
      TCaptureGraph(api, std::move(moniker), "audio input") {}

std::string TWindowsAudioCaptureDevice::GetDeviceProperty(TProperty prop) const {
  switch (prop) {
    case TProperty::UniqueID:
      return ReadDeviceText(api_, FMoniker.Get(), L"WaveInID");
    case TProperty::Name:
      return ReadDeviceText(api_, FMoniker.Get(), L"FriendlyName");
    case TProperty::Description:
      return ReadDeviceText(api_, FMoniker.Get(), L"Description");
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
  last_start_error_.clear();
  std::string reason = SetUpGraph();
  if (!reason.empty())
    return FailStart(std::move(reason));
  if (FileName().empty())
    return FailStart("No file to record into was given.");
  // The recording: the input into an AVI writer of ours on FileName.
  auto* recorder = new (std::nothrow) TAviAudioWriter(runtime::Utf8ToUtf16(FileName()));
  auto writer = TComPtr<IBaseFilter>::Attach(recorder);
  HRESULT hr =
      writer ? api_.AddFilter(*FGraphBuilder.Get(), *writer.Get(), L"AVI Writer") : E_OUTOFMEMORY;
  if (FAILED(hr))
    return FailStart(StartFailureText("The recording file could not be set up", hr));
  hr = api_.RenderStream(*FCaptureGraphBuilder.Get(), &PIN_CATEGORY_CAPTURE, &MEDIATYPE_Audio,
                         *FBaseFilter.Get(), nullptr, writer.Get());
  if (FAILED(hr))
    return FailStart(StartFailureText("The audio input could not be connected to the file", hr));
  hr = recorder->Create();
  if (FAILED(hr))
    return FailStart(StartFailureText("The recording file could not be made", hr));
  reason = RunBuiltGraph();
  if (!reason.empty())
    return FailStart(std::move(reason));
}

void TWindowsAudioCaptureDevice::FailStart(std::string reason) {
  TearDown();
  last_start_error_ = std::move(reason);
}

void TWindowsAudioCaptureDevice::DoStopCapture() {
  if (FMediaControl)
    TearDown();
}

void TWindowsAudioCaptureDevice::TearDown() {
  // Stopping ends the recording; releasing the graph closes the file.
  ReleaseGraph();
}

}  // namespace capture::windows
