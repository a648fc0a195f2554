#pragma once

// A camera on Windows: a DirectShow video input device. Its texts come from its moniker's
// property bag (read anew on every call); its capture filter is bound once and reused; every
// start builds a new graph (camera -> video mixing renderer 9 driven by a new TVMRRenderer)
// and every stop tears it down.
//
// Threads: made, started, stopped and destroyed on the main thread, which has COM as a
// single-threaded apartment; frames arrive there through the grabber's hand-over. A stop waits
// for no renderer thread that waits for the main thread: the grabber's stop serves a waiting
// hand-over first, and the graph's Stop runs only then, on the main thread. A stop from inside
// the camera's own frame event finishes once that event has returned; the device is not to be
// destroyed from inside its own frame event.

#include <dshow.h>

#include <memory>
#include <string>

#include "capture/device/video_capture_device.h"
#include "capture/windows/com_ptr.h"
#include "capture/windows/direct_show_api.h"
#include "capture/windows/vmr_renderer.h"

namespace capture::windows {

class TWindowsVideoCaptureDevice : public TVideoCaptureDevice {
 public:
  // Binds `moniker` to the capture filter (a failure leaves it empty: every start then fails).
  // `api` is borrowed and outlives the device. Made through TCaptureDeviceManager::CreateDevice
  // or MakeCaptureDevice.
  TWindowsVideoCaptureDevice(TCaptureDeviceManager* manager, bool is_default,
                             TComPtr<IMoniker> moniker,
                             IDirectShowApi& api = SystemDirectShowApi());

  std::string_view ClassName() const override { return "TWindowsVideoCaptureDevice"; }

  std::string GetDeviceProperty(TProperty prop) const override;
  // Capturing exactly while a graph's media control is held.
  TCaptureDeviceState GetDeviceState() const override;

  // Why the last start failed, as a sentence for the user (with the error code, and the usual
  // cause for the codes of a camera in use); empty after a start that succeeded, or before any.
  const std::string& LastStartError() const { return FLastStartError; }
  // The grabber of the current start; null while stopped. Borrowed.
  TVMRRenderer* Renderer() const { return FVMRRenderer.get(); }
  // The camera's capture filter (null when its moniker did not bind). Borrowed.
  IBaseFilter* CaptureFilter() const { return FBaseFilter.Get(); }

 protected:
  // Through TCaptureDeviceDeleter, after the device has been stopped.
  ~TWindowsVideoCaptureDevice() override;

  void DoStartCapture() override;
  void DoStopCapture() override;
  // The current grabber's latest frame; without a grabber the bitmap is left as it is.
  void DoSampleBufferToBitmap(imaging::TBitmap& bitmap, bool set_size) override;

 private:
  // The objects of one start.
  struct TGraph {
    TComPtr<IGraphBuilder> FGraphBuilder;
    TComPtr<ICaptureGraphBuilder2> FCaptureGraphBuilder;
    TComPtr<IMediaControl> FMediaControl;
    std::unique_ptr<TVMRRenderer> FVMRRenderer;
  };

  void VMRRendererSampleReady(runtime::TObject* sender, std::int64_t time);
  // Ends the failed start: the reason kept, the graph stopped and released.
  void FailStart(std::string reason);
  // Stops and releases the current graph, or, while the main thread is inside a frame event
  // with a hand-over of this grabber in flight, hands it to FinishPendingStop.
  void StopGraph();
  void TearDown(TGraph& graph);
  // Ends a start a stop left for later, unless the main thread is still inside the frame
  // event that holds its hand-over. Runs as the queued continuation, and first in every start
  // and stop.
  void FinishPendingStop();

  IDirectShowApi& FApi;  // not owning
  TComPtr<IMoniker> FMoniker;
  TComPtr<IBaseFilter> FBaseFilter;
  HRESULT FBindResult = S_OK;
  TComPtr<IGraphBuilder> FGraphBuilder;
  TComPtr<ICaptureGraphBuilder2> FCaptureGraphBuilder;
  TComPtr<IMediaControl> FMediaControl;
  std::unique_ptr<TVMRRenderer> FVMRRenderer;
  std::unique_ptr<TGraph> FPendingStop;  // a stop to finish once its hand-over has ended
  std::string FLastStartError;
};

}  // namespace capture::windows
