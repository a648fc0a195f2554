#pragma once

// An audio input on Windows: a DirectShow audio input device, listed and read like a camera.
// A start records its input (16-bit PCM) into the AVI file named by FileName, through an AVI
// writer of ours (TAviAudioWriter); a stop ends the recording and completes the file. Nothing
// in the program starts one.
//
// Threads: made, started, stopped and destroyed on the main thread (COM apartment).

#include <dshow.h>

#include <string>

#include "capture/device/audio_capture_device.h"
#include "capture/windows/capture_graph.h"
#include "capture/windows/com/com_ptr.h"
#include "capture/windows/direct_show_api.h"

namespace capture::windows {

class TWindowsAudioCaptureDevice : public TAudioCaptureDevice, protected TCaptureGraph {
 public:
  // As the camera's: binds `moniker` to the capture filter; `api` is borrowed.
  TWindowsAudioCaptureDevice(TCaptureDeviceManager* manager, bool is_default,
                             TComPtr<IMoniker> moniker,
                             IDirectShowApi& api = SystemDirectShowApi());

  std::string_view ClassName() const override { return "TWindowsAudioCaptureDevice"; }

  // UniqueID reads "WaveInID", Name "FriendlyName", Description "Description".
  std::string GetDeviceProperty(TProperty prop) const override;
  TCaptureDeviceState GetDeviceState() const override;
  // The files a recording can go to, as a file dialog's filter.
  std::string GetFilterString() const override;

  // Why the last start failed; empty after a start that succeeded, or before any.
  const std::string& LastStartError() const { return last_start_error_; }
  // The input's capture filter (null when its moniker did not bind). Borrowed.
  using TCaptureGraph::CaptureFilter;

 protected:
  ~TWindowsAudioCaptureDevice() override = default;

  void DoStartCapture() override;
  void DoStopCapture() override;

 private:
  void FailStart(std::string reason);
  void TearDown();

  std::string last_start_error_;
};

}  // namespace capture::windows
