#include "capture/linux/support/gst_test_pipeline.h"

#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#include <gtest/gtest.h>

#include <cstring>
#include <mutex>

namespace capture::testing {

namespace {

// A pipeline that is set to NULL and released when it goes out of scope.
struct TRunningPipeline {
  TGstPtr<GstElement> pipeline;
  ~TRunningPipeline() {
    if (pipeline)
      gst_element_set_state(pipeline.get(), GST_STATE_NULL);
  }
};

TGstPtr<GstElement> Launch(const std::string& description) {
  InitGst();
  GError* raw_error = nullptr;
  GstElement* pipeline = gst_parse_launch(description.c_str(), &raw_error);
  TGErrorPtr error(raw_error);
  EXPECT_TRUE(pipeline != nullptr && !error)
      << description << ": " << (error ? error->message : "no pipeline");
  if (pipeline == nullptr)
    return nullptr;
  return TGstPtr<GstElement>(GST_ELEMENT(gst_object_ref_sink(pipeline)));
}

}  // namespace

void InitGst() {
  static std::once_flag once;
  std::call_once(once, [] { gst_init(nullptr, nullptr); });
}

std::vector<TGstSamplePtr> PullSamples(const std::string& description, int count) {
  std::vector<TGstSamplePtr> samples;
  TRunningPipeline running{Launch(description)};
  if (!running.pipeline)
    return samples;
  TGstPtr<GstElement> sink(gst_bin_get_by_name(GST_BIN(running.pipeline.get()), "sink"));
  EXPECT_TRUE(sink) << description << ": no appsink named sink";
  if (!sink)
    return samples;
  EXPECT_NE(gst_element_set_state(running.pipeline.get(), GST_STATE_PLAYING),
            GST_STATE_CHANGE_FAILURE)
      << description;
  TGstPtr<GstBus> bus(gst_element_get_bus(running.pipeline.get()));
  // Polls so that an error, which leaves the sink without data and without an end, ends the wait.
  constexpr GstClockTime kPoll = 20 * GST_MSECOND;
  while (static_cast<int>(samples.size()) < count) {
    TGstSamplePtr sample(gst_app_sink_try_pull_sample(GST_APP_SINK(sink.get()), kPoll));
    if (sample) {
      samples.push_back(std::move(sample));
    } else if (gst_app_sink_is_eos(GST_APP_SINK(sink.get())) ||
               TGstMessagePtr(gst_bus_pop_filtered(bus.get(), GST_MESSAGE_ERROR))) {
      break;
    }
  }
  return samples;
}

TGstSamplePtr MakeSample(const std::string& caps, const std::vector<std::uint8_t>& bytes) {
  InitGst();
  TGstCapsPtr parsed(gst_caps_from_string(caps.c_str()));
  EXPECT_TRUE(parsed) << caps;
  GstBuffer* buffer = gst_buffer_new_allocate(nullptr, bytes.size(), nullptr);
  gst_buffer_fill(buffer, 0, bytes.data(), bytes.size());
  TGstSamplePtr sample(gst_sample_new(buffer, parsed.get(), nullptr, nullptr));
  gst_buffer_unref(buffer);
  return sample;
}

TGstSamplePtr Transform(GstSample* input, const std::string& chain) {
  TRunningPipeline running{
      Launch("appsrc name=source format=time ! " + chain + " ! appsink name=sink sync=false")};
  if (!running.pipeline)
    return nullptr;
  TGstPtr<GstElement> source(gst_bin_get_by_name(GST_BIN(running.pipeline.get()), "source"));
  TGstPtr<GstElement> sink(gst_bin_get_by_name(GST_BIN(running.pipeline.get()), "sink"));
  gst_app_src_set_caps(GST_APP_SRC(source.get()), gst_sample_get_caps(input));
  EXPECT_NE(gst_element_set_state(running.pipeline.get(), GST_STATE_PLAYING),
            GST_STATE_CHANGE_FAILURE);
  GstBuffer* buffer = gst_buffer_copy(gst_sample_get_buffer(input));
  GST_BUFFER_PTS(buffer) = 0;
  gst_app_src_push_buffer(GST_APP_SRC(source.get()), buffer);
  gst_app_src_end_of_stream(GST_APP_SRC(source.get()));
  return TGstSamplePtr(gst_app_sink_pull_sample(GST_APP_SINK(sink.get())));
}

std::vector<std::uint8_t> Bytes(GstSample* sample) {
  GstBuffer* buffer = gst_sample_get_buffer(sample);
  std::vector<std::uint8_t> bytes(gst_buffer_get_size(buffer));
  gst_buffer_extract(buffer, 0, bytes.data(), bytes.size());
  return bytes;
}

std::string CapsText(GstSample* sample) {
  TGCharPtr text(gst_caps_to_string(gst_sample_get_caps(sample)));
  return text.get();
}

namespace {
std::int32_t IntField(GstSample* sample, const char* field) {
  gint value = 0;
  gst_structure_get_int(gst_caps_get_structure(gst_sample_get_caps(sample), 0), field, &value);
  return value;
}
}  // namespace

std::int32_t SampleWidth(GstSample* sample) {
  return IntField(sample, "width");
}
std::int32_t SampleHeight(GstSample* sample) {
  return IntField(sample, "height");
}

}  // namespace capture::testing
