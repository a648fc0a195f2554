#include "capture/linux/linux_capture_session.h"

#include <gst/app/gstappsink.h>

#include <mutex>
#include <utility>

#include "capture/linux/gst_device_formats.h"
#include "capture/linux/pipeline_start.h"

namespace capture {

namespace {

// The frame formats the converter takes, so that no GStreamer converter runs for them.
constexpr char kFrameFormats[] =
    "video/x-raw,format=(string){ YUY2, UYVY, I420, NV12, BGRx, BGRA, RGB }; image/jpeg";

TGstCapsPtr FrameFormats() {
  return TGstCapsPtr(gst_caps_from_string(kFrameFormats));
}

// Whether the camera offers one of the frame formats (a camera that does not say offers them).
bool OffersFrameFormat(GstDevice* device) {
  TGstCapsPtr offered(gst_device_get_caps(device));
  if (!offered || gst_caps_is_any(offered.get()))
    return true;
  return gst_caps_can_intersect(offered.get(), FrameFormats().get());
}

// The frame's presentation time in units of 100 ns; the pipeline's running time for a frame
// that carries none.
std::int64_t FrameTime(GstSample* sample, GstElement* pipeline) {
  const GstClockTime pts = GST_BUFFER_PTS(gst_sample_get_buffer(sample));
  if (GST_CLOCK_TIME_IS_VALID(pts))
    return static_cast<std::int64_t>(pts / 100);
  const GstClockTime now = gst_element_get_current_running_time(pipeline);
  return GST_CLOCK_TIME_IS_VALID(now) ? static_cast<std::int64_t>(now / 100) : 0;
}

}  // namespace

TLinuxCaptureSession::TLinuxCaptureSession() : observer_(installed_observer_.load()) {
  if (observer_ != nullptr)
    observer_->SessionMade(*this);
}

std::unique_ptr<TLinuxCaptureSession> TLinuxCaptureSession::Start(
    GstDevice* device, TSampleBufferReadyEvent on_frame, std::string& error,
    const std::optional<TVideoFormat>& format) {
  error.clear();
  std::unique_ptr<TLinuxCaptureSession> session(new TLinuxCaptureSession());
  session->grabber_ = std::make_unique<TFrameGrabber>(session->surface_);
  session->grabber_->SetSampleBufferReady(std::move(on_frame));
  if (!session->Build(device, format, error) || !session->Run(error))
    return nullptr;  // the session's end releases what was made
  return session;
}

bool TLinuxCaptureSession::Build(GstDevice* device, const std::optional<TVideoFormat>& format,
                                 std::string& error) {
  GstElement* source = device != nullptr ? gst_device_create_element(device, nullptr) : nullptr;
  if (source == nullptr) {
    error = kSourceNotCreated;
    return false;
  }
  pipeline_.reset(GST_ELEMENT(gst_object_ref_sink(gst_pipeline_new("camera"))));
  gst_bin_add(GST_BIN(pipeline_.get()), source);
  GstElement* sink = gst_element_factory_make("appsink", "frames");
  if (sink == nullptr) {
    error = kSourceNotConnected;
    return false;
  }
  gst_bin_add(GST_BIN(pipeline_.get()), sink);
  sink_.reset(GST_ELEMENT(gst_object_ref(sink)));
  // One frame waits for the pump; while it waits the camera's stream is held back (a camera
  // then drops frames itself, in its driver). The sink neither syncs nor keeps a last sample.
  const TGstCapsPtr accepted =
      format ? CapsInFormat(FrameFormats().get(), *format) : FrameFormats();
  g_object_set(sink, "caps", accepted.get(), "sync", FALSE, "max-buffers", 1, "drop", FALSE,
               "enable-last-sample", FALSE, nullptr);
  GstElement* last = source;
  if (!OffersFrameFormat(device)) {
    GstElement* convert = gst_element_factory_make("videoconvert", nullptr);
    if (convert == nullptr) {
      error = kSourceNotConnected;
      return false;
    }
    gst_bin_add(GST_BIN(pipeline_.get()), convert);
    if (!gst_element_link(source, convert)) {
      error = kSourceNotConnected;
      return false;
    }
    converts_ = true;
    last = convert;
  }
  if (!gst_element_link(last, sink)) {
    error = kSourceNotConnected;
    return false;
  }
  return true;
}

bool TLinuxCaptureSession::Run(std::string& error) {
  if (!StartPipeline(pipeline_.get(), error))
    return false;
  // The first frame, with which the sink completed the start; it stays the first to be pulled.
  if (TGstSamplePtr first{gst_app_sink_try_pull_preroll(GST_APP_SINK(sink_.get()), 0)})
    first_frame_time_ = FrameTime(first.get(), pipeline_.get());
  // Nothing reads the running pipeline's messages: the bus keeps none.
  TGstPtr<GstBus> bus(gst_element_get_bus(pipeline_.get()));
  gst_bus_set_flushing(bus.get(), TRUE);
  pump_ = std::thread([this] { Pump(); });
  return true;
}

void TLinuxCaptureSession::Pump() {
  if (observer_ != nullptr)
    observer_->PumpStarted(*this);
  grabber_->StartPresenting();
  while (!stopping_.load()) {
    if (observer_ != nullptr)
      observer_->PullingSample(*this);
    TGstSamplePtr sample(gst_app_sink_pull_sample(GST_APP_SINK(sink_.get())));
    if (!sample)
      break;  // the pipeline stopped (or the stream ended)
    const std::int64_t time = FrameTime(sample.get(), pipeline_.get());
    {
      const std::lock_guard<std::mutex> lock(grabber_->SurfaceLock());
      surface_.Offer(std::move(sample));
    }
    grabber_->PresentImage(time);
  }
  grabber_->StopPresenting();
  if (observer_ != nullptr)
    observer_->PumpEnded(*this);
}

void TLinuxCaptureSession::StopStream() {
  stopping_.store(true);
  {
    const std::lock_guard<std::mutex> lock(grabber_->SurfaceLock());
    surface_.Close();
  }
  if (pipeline_ && !stopped_)
    gst_element_set_state(pipeline_.get(), GST_STATE_NULL);
  stopped_ = true;
}

bool TLinuxCaptureSession::Stop(runtime::TThreadMethod finish_later) {
  const bool served = grabber_->BeginStop(finish_later);
  StopStream();
  if (!served)
    return false;
  Finish();
  return true;
}

void TLinuxCaptureSession::Finish() {
  if (pump_.joinable())
    pump_.join();
}

TLinuxCaptureSession::~TLinuxCaptureSession() {
  if (!stopped_)
    Stop({});
  Finish();
  if (observer_ != nullptr)
    observer_->SessionEnded(*this);
}

std::string TLinuxCaptureSession::FrameCaps() const {
  if (!sink_)
    return {};
  TGstPtr<GstPad> pad(gst_element_get_static_pad(sink_.get(), "sink"));
  TGstCapsPtr caps(gst_pad_get_current_caps(pad.get()));
  if (!caps)
    return {};
  TGCharPtr text(gst_caps_to_string(caps.get()));
  return text.get();
}

}  // namespace capture
