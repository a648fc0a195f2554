#include "capture/linux/linux_audio_capture_device.h"

#include "capture/linux/gst_device_text.h"
#include "capture/linux/pipeline_start.h"

namespace capture {

namespace {

// How long a stop waits for the file to be finished.
constexpr GstClockTime kFinishWait = 5 * GST_SECOND;

}  // namespace

TLinuxAudioCaptureDevice::TLinuxAudioCaptureDevice(TCaptureDeviceManager* manager, bool is_default,
                                                   GstDevice* device)
    : TAudioCaptureDevice(manager, is_default),
      device_(device != nullptr ? GST_DEVICE(gst_object_ref(device)) : nullptr) {}

TLinuxAudioCaptureDevice::~TLinuxAudioCaptureDevice() {
  ReleasePipeline();
}

std::string TLinuxAudioCaptureDevice::GetDeviceProperty(TProperty prop) const {
  return ReadDeviceText(device_.get(), prop);
}

TCaptureDeviceState TLinuxAudioCaptureDevice::GetDeviceState() const {
  return pipeline_ ? TCaptureDeviceState::Capturing : TCaptureDeviceState::Stopped;
}

void TLinuxAudioCaptureDevice::DoStartCapture() {
  if (pipeline_)
    return;
  last_start_error_.clear();
  if (FileName().empty()) {
    last_start_error_ = kNoFileName;
    return;
  }
  GstElement* source = device_ ? gst_device_create_element(device_.get(), nullptr) : nullptr;
  if (source == nullptr) {
    last_start_error_ = kSourceNotCreated;
    return;
  }
  pipeline_.reset(GST_ELEMENT(gst_object_ref_sink(gst_pipeline_new("recording"))));
  GstElement* convert = gst_element_factory_make("audioconvert", nullptr);
  GstElement* encode = gst_element_factory_make("wavenc", nullptr);
  GstElement* file = gst_element_factory_make("filesink", nullptr);
  gst_bin_add(GST_BIN(pipeline_.get()), source);
  for (GstElement* element : {convert, encode, file}) {
    if (element != nullptr)
      gst_bin_add(GST_BIN(pipeline_.get()), element);
  }
  if (convert == nullptr || encode == nullptr || file == nullptr ||
      !gst_element_link_many(source, convert, encode, file, nullptr)) {
    last_start_error_ = kSourceNotConnected;
    ReleasePipeline();
    return;
  }
  g_object_set(file, "location", FileName().c_str(), nullptr);
  if (!StartPipeline(pipeline_.get(), last_start_error_))
    ReleasePipeline();
}

void TLinuxAudioCaptureDevice::DoStopCapture() {
  if (!pipeline_)
    return;
  // The end of the stream lets the encoder write the file's sizes before the pipeline stops.
  gst_element_send_event(pipeline_.get(), gst_event_new_eos());
  TGstPtr<GstBus> bus(gst_element_get_bus(pipeline_.get()));
  TGstMessagePtr end(gst_bus_timed_pop_filtered(
      bus.get(), kFinishWait, static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR)));
  ReleasePipeline();
}

void TLinuxAudioCaptureDevice::ReleasePipeline() {
  if (!pipeline_)
    return;
  gst_element_set_state(pipeline_.get(), GST_STATE_NULL);
  pipeline_.reset();
}

}  // namespace capture
