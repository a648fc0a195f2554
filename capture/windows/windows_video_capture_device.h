#pragma once

// A camera on Windows: a DirectShow video input device. Its texts come from its moniker's
// property bag (read anew on every call); its capture filter is bound once and reused; every
// start builds a new graph (camera -> video mixing renderer 9 driven by a new TVMRRenderer;
// for a Motion JPEG camera the system cannot connect, camera -> TMjpegDecoderFilter -> renderer)
// and every stop tears it down.
//
// Threads: made, started, stopped and destroyed on the main thread, which has COM as a
// single-threaded apartment; frames arrive there through the grabber's hand-over. Stops follow
// the capture core's stop protocol (TCaptureStops): the graph's Stop runs only once no renderer
// thread is in a hand-over. A start made while a stop from inside the camera's own frame event
// is still pending is held back (the device reports Capturing) until that graph has been torn
// down, since the camera's one capture filter can be in one graph only; the device is not to be
// destroyed from inside its own frame event.

#include <dshow.h>

#include <memory>
#include <string>
#include <vector>

#include "capture/device/video_capture_device.h"
#include "capture/grabber/capture_stops.h"
#include "capture/windows/capture_graph.h"
#include "capture/windows/com/com_ptr.h"
#include "capture/windows/direct_show_api.h"
#include "capture/windows/stream_formats.h"
#include "capture/windows/vmr_renderer.h"

namespace capture::windows {

class TWindowsVideoCaptureDevice : public TVideoCaptureDevice, protected TCaptureGraph {
 public:
  // Binds `moniker` to the capture filter (a failure leaves it empty: every start then fails).
  // `api` is borrowed and outlives the device. Made through TCaptureDeviceManager::CreateDevice
  // or MakeCaptureDevice.
  TWindowsVideoCaptureDevice(TCaptureDeviceManager* manager, bool is_default,
                             TComPtr<IMoniker> moniker,
                             IDirectShowApi& api = SystemDirectShowApi());

  std::string_view ClassName() const override { return "TWindowsVideoCaptureDevice"; }

  std::string GetDeviceProperty(TProperty prop) const override;
  // The formats of the capture filter's output pin (ReadStreamFormats).
  std::vector<TVideoFormat> GetFormats() const override;
  // Capturing exactly while a graph's media control is held.
  TCaptureDeviceState GetDeviceState() const override;

  // The grabber of the current start; null while stopped. Borrowed.
  TVMRRenderer* Renderer() const { return FVMRRenderer.get(); }
  // The camera's capture filter (null when its moniker did not bind). Borrowed.
  using TCaptureGraph::CaptureFilter;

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
  class TStoppingGraph;

  // Builds and runs a new graph; a failure leaves the reason in LastStartError.
  void StartGraph();
  // Sets up a new graph with the start's format and connects the camera to a new renderer,
  // through a decoder of the program's own when `own_mjpeg_decoder`. Empty on success, else the
  // reason (`not_connected` set when the connection itself failed); what was made is left for
  // ReleaseGraph.
  std::string BuildGraph(bool own_mjpeg_decoder, bool& not_connected);
  // True when the camera's pin is set to send Motion JPEG.
  bool SendsMjpeg() const;
  // The start held back by a pending stop, once that stop has finished (the stop protocol's
  // continuation runs it).
  void StartHeldBack();
  // Hands the current graph (whatever of it exists) to the stop protocol.
  void StopGraph();
  static void TearDown(IDirectShowApi& api, TGraph& graph);

  std::unique_ptr<TVMRRenderer> FVMRRenderer;
  // The pin's own format from before the first start format was set, put back for a start
  // without one (the filter is bound once and keeps what was set); null until then.
  TMediaTypePtr own_format_;
  bool start_held_back_ = false;  // a start waits for a pending stop to finish
  TCaptureStops stops_{
      runtime::TThreadMethod::Bind<&TWindowsVideoCaptureDevice::StartHeldBack>(this)};  // last
};

}  // namespace capture::windows
