#include "capture/linux/pipeline_start.h"

#include "capture/linux/gst_ptr.h"

namespace capture {

namespace {

// A failed state change is told to the caller as soon as the failing element's error reaches the
// pipeline, which forwards it to the bus a moment later: this long it is waited for.
constexpr GstClockTime kErrorWait = GST_SECOND;

// The reason of the first error posted on the pipeline's bus (waiting up to `wait` for one);
// empty when there is none.
std::string PostedError(GstElement* pipeline, GstClockTime wait) {
  TGstPtr<GstBus> bus(gst_element_get_bus(pipeline));
  TGstMessagePtr message(gst_bus_timed_pop_filtered(bus.get(), wait, GST_MESSAGE_ERROR));
  if (!message)
    return {};
  GError* raw = nullptr;
  gst_message_parse_error(message.get(), &raw, nullptr);
  const TGErrorPtr error(raw);
  const std::string text = error && error->message != nullptr ? error->message : "";
  if (error && g_error_matches(error.get(), GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_BUSY))
    return std::string(kSourceBusy) + " (" + text + ").";
  return text.empty() ? std::string(kSourceNotStarted)
                      : std::string(kSourceNotStarted) + " " + text;
}

}  // namespace

bool StartPipeline(GstElement* pipeline, std::string& error) {
  GstStateChangeReturn result = gst_element_set_state(pipeline, GST_STATE_PLAYING);
  if (result == GST_STATE_CHANGE_ASYNC)
    result = gst_element_get_state(pipeline, nullptr, nullptr, kStartWait);
  error = PostedError(pipeline, result == GST_STATE_CHANGE_FAILURE ? kErrorWait : 0);
  if (result == GST_STATE_CHANGE_FAILURE && error.empty())
    error = kSourceNotStarted;
  return error.empty();
}

}  // namespace capture
