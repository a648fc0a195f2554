// The test camera provider: listed by a device monitor like real cameras, each device making a
// source of its own format and size that shows the documented pattern, and the fault modes.
#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "capture/linux/frame_converter.h"
#include "capture/linux/gst_ptr.h"
#include "capture/linux/mjpeg_decoder.h"
#include "capture/linux/sample_frame.h"
#include "capture/linux/support/gst_test_pipeline.h"
#include "capture/linux/test_camera_pattern.h"
#include "capture/linux/test_camera_provider.h"

namespace capture {
namespace {

using testing::Bytes;
using testing::PullSamples;
using testing::SampleHeight;
using testing::SampleWidth;
using testing::Transform;

constexpr std::string_view kPathPrefix = "/test-cameras/";

std::string DevicePath(GstDevice* device) {
  TGstStructurePtr properties(gst_device_get_properties(device));
  const char* path =
      properties ? gst_structure_get_string(properties.get(), "device.path") : nullptr;
  return path != nullptr ? path : "";
}

// The test devices a monitor with `filter` (none: every device) lists, in its order.
std::vector<TGstPtr<GstDevice>> ListTestDevices(const char* filter) {
  TGstPtr<GstDeviceMonitor> monitor(gst_device_monitor_new());
  if (filter != nullptr)
    gst_device_monitor_add_filter(monitor.get(), filter, nullptr);
  EXPECT_TRUE(gst_device_monitor_start(monitor.get()));
  GList* devices = gst_device_monitor_get_devices(monitor.get());
  gst_device_monitor_stop(monitor.get());
  std::vector<TGstPtr<GstDevice>> ours;
  for (GList* item = devices; item != nullptr; item = item->next) {
    auto* device = static_cast<GstDevice*>(item->data);
    if (DevicePath(device).starts_with(kPathPrefix))
      ours.emplace_back(GST_DEVICE(gst_object_ref(device)));
  }
  g_list_free_full(devices, gst_object_unref);
  return ours;
}

const TTestCameraSetup* SetupByPath(std::string_view path) {
  for (const TTestCameraSetup& setup : TestCameras()) {
    if (path == setup.path)
      return &setup;
  }
  return nullptr;
}

class TestCameraProviderTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(RegisterTestCameraProvider()); }
};

TEST_F(TestCameraProviderTest, MonitorListsEveryDeviceOnceInTableOrderWithItsTexts) {
  ASSERT_TRUE(RegisterTestCameraProvider());  // a second registration adds nothing
  const auto devices = ListTestDevices(nullptr);
  const auto setups = TestCameras();
  ASSERT_EQ(devices.size(), setups.size());
  for (std::size_t i = 0; i < setups.size(); ++i) {
    const TTestCameraSetup& setup = setups[i];
    GstDevice* device = devices[i].get();
    SCOPED_TRACE(setup.path);
    EXPECT_EQ(DevicePath(device), setup.path);
    TGCharPtr name(gst_device_get_display_name(device));
    EXPECT_STREQ(name.get(), setup.name);
    TGCharPtr device_class(gst_device_get_device_class(device));
    EXPECT_STREQ(device_class.get(), setup.device_class);
    TGstStructurePtr properties(gst_device_get_properties(device));
    const char* description = gst_structure_get_string(properties.get(), "device.description");
    if (setup.description == nullptr) {
      EXPECT_EQ(description, nullptr);
    } else {
      EXPECT_STREQ(description, setup.description);
    }
    TGstCapsPtr caps(gst_device_get_caps(device));
    TGstCapsPtr expected(gst_caps_from_string(setup.caps));
    EXPECT_TRUE(gst_caps_is_equal(caps.get(), expected.get()));
  }
}

TEST_F(TestCameraProviderTest, ClassFiltersSeparateTheMicrophoneFromTheCameras) {
  for (const char* filter : {"Video/Source", "Audio/Source"}) {
    SCOPED_TRACE(filter);
    std::vector<std::string> expected;
    for (const TTestCameraSetup& setup : TestCameras()) {
      if (std::string_view(setup.device_class) == filter)
        expected.emplace_back(setup.path);
    }
    std::vector<std::string> listed;
    for (const auto& device : ListTestDevices(filter))
      listed.push_back(DevicePath(device.get()));
    EXPECT_EQ(listed, expected);
    EXPECT_FALSE(listed.empty());
  }
}

// A pipeline of the device's own element into an appsink that takes whatever it offers. The time
// limits only turn a missing frame or error into a failure instead of a hang.
struct TDevicePipeline {
  TGstPtr<GstElement> pipeline;
  TGstPtr<GstElement> sink;
  TGstPtr<GstBus> bus;

  explicit TDevicePipeline(const TTestCameraSetup& setup) {
    for (const auto& device : ListTestDevices(nullptr)) {
      if (DevicePath(device.get()) != setup.path)
        continue;
      GstElement* source = gst_device_create_element(device.get(), nullptr);
      if (source == nullptr)
        return;
      pipeline.reset(GST_ELEMENT(gst_object_ref_sink(gst_pipeline_new(nullptr))));
      GstElement* appsink = gst_element_factory_make("appsink", "sink");
      g_object_set(appsink, "sync", FALSE, nullptr);
      gst_bin_add_many(GST_BIN(pipeline.get()), source, appsink, nullptr);
      sink.reset(GST_ELEMENT(gst_object_ref(appsink)));
      bus.reset(gst_element_get_bus(pipeline.get()));
      if (!gst_element_link(source, appsink))
        pipeline.reset();
    }
  }
  ~TDevicePipeline() {
    if (pipeline)
      gst_element_set_state(pipeline.get(), GST_STATE_NULL);
  }
  explicit operator bool() const { return pipeline != nullptr; }
  GstStateChangeReturn Play() { return gst_element_set_state(pipeline.get(), GST_STATE_PLAYING); }
  TGstSamplePtr Pull() {
    return TGstSamplePtr(gst_app_sink_try_pull_sample(GST_APP_SINK(sink.get()), 60 * GST_SECOND));
  }
  // Waits for the pipeline's first error.
  TGstMessagePtr WaitForError() {
    return TGstMessagePtr(
        gst_bus_timed_pop_filtered(bus.get(), 60 * GST_SECOND, GST_MESSAGE_ERROR));
  }
};

std::int64_t Time(GstSample* sample) {
  return static_cast<std::int64_t>(GST_BUFFER_PTS(gst_sample_get_buffer(sample)) / 100);
}

std::int64_t FrameIndexOf(GstSample* sample, std::int64_t first_time) {
  const GstStructure* caps = gst_caps_get_structure(gst_sample_get_caps(sample), 0);
  gint num = 0;
  gint den = 1;
  gst_structure_get_fraction(caps, "framerate", &num, &den);
  return test_camera::FrameIndex(Time(sample), first_time, num, den);
}

// Counts the pixels of a BGRA picture (converted from frame n) that differ from the pattern by
// more than `tolerance`, over the pixels the pattern fixes `margin` pixels away from an edge;
// `checked` receives how many it fixed.
int PatternMismatches(const std::vector<std::uint8_t>& bgra, std::int32_t width,
                      std::int32_t height, std::int64_t n, double margin, int tolerance,
                      int& checked) {
  int mismatches = 0;
  checked = 0;
  const test_camera::TExpectedPicture picture(n, width, height, width, height, margin);
  for (std::int32_t y = 0; y < height; ++y) {
    for (std::int32_t x = 0; x < width; ++x) {
      const auto expected = picture.At(x, y);
      if (!expected)
        continue;
      ++checked;
      const std::uint8_t* p = &bgra[(static_cast<std::size_t>(y) * width + x) * 4];
      if (test_camera::ColorDistance({p[2], p[1], p[0]}, *expected) > tolerance) {
        if (mismatches == 0)
          ADD_FAILURE() << "frame " << n << ": first mismatch at " << x << ", " << y << ": "
                        << int{p[2]} << " " << int{p[1]} << " " << int{p[0]};
        ++mismatches;
      }
    }
  }
  return mismatches;
}

std::vector<const TTestCameraSetup*> HealthyCameras() {
  std::vector<const TTestCameraSetup*> cameras;
  for (const TTestCameraSetup& setup : TestCameras()) {
    if (std::string_view(setup.device_class) == "Video/Source" &&
        setup.fault == TTestCameraFault::None)
      cameras.push_back(&setup);
  }
  return cameras;
}

class TestCameraFramesTest : public TestCameraProviderTest,
                             public ::testing::WithParamInterface<const TTestCameraSetup*> {};

// Each camera negotiates the first format it offers, times its frames one frame duration apart,
// and shows the pattern of the frame's number (checked through GStreamer's own converters, whose
// chroma interpolation blends two pixels beyond an edge).
TEST_P(TestCameraFramesTest, DeliversItsDefaultFormatShowingThePatternOfEachFrame) {
  const TTestCameraSetup& setup = *GetParam();
  TDevicePipeline device(setup);
  ASSERT_TRUE(device);
  ASSERT_NE(device.Play(), GST_STATE_CHANGE_FAILURE);
  TGstCapsPtr offered(gst_caps_from_string(setup.caps));
  TGstCapsPtr preferred(gst_caps_copy_nth(offered.get(), 0));
  const bool jpeg =
      gst_structure_has_name(gst_caps_get_structure(preferred.get(), 0), "image/jpeg");
  std::int64_t first_time = 0;
  for (std::int64_t expected_index = 0; expected_index < 3; ++expected_index) {
    TGstSamplePtr sample = device.Pull();
    ASSERT_TRUE(sample);
    if (expected_index == 0)
      first_time = Time(sample.get());
    EXPECT_TRUE(gst_caps_can_intersect(gst_sample_get_caps(sample.get()), preferred.get()))
        << testing::CapsText(sample.get());
    EXPECT_EQ(FrameIndexOf(sample.get(), first_time), expected_index);
    TGstSamplePtr bgra = Transform(sample.get(), std::string(jpeg ? "jpegdec ! " : "") +
                                                     "videoconvert ! video/x-raw,format=BGRA");
    ASSERT_TRUE(bgra);
    const std::int32_t width = SampleWidth(bgra.get());
    const std::int32_t height = SampleHeight(bgra.get());
    int checked = 0;
    EXPECT_EQ(PatternMismatches(Bytes(bgra.get()), width, height, expected_index, 2.5,
                                jpeg ? 48 : 8, checked),
              0);
    EXPECT_GT(checked, width * height / 5);
  }
}

INSTANTIATE_TEST_SUITE_P(Cameras, TestCameraFramesTest, ::testing::ValuesIn(HealthyCameras()),
                         [](const auto& test) {
                           std::string name =
                               std::string(test.param->path).substr(kPathPrefix.size());
                           for (char& c : name) {
                             if (c == '-')
                               c = '_';
                           }
                           return name;
                         });

TEST_F(TestCameraProviderTest, MicrophoneDeliversAudio) {
  TDevicePipeline device(*SetupByPath("/test-cameras/microphone"));
  ASSERT_TRUE(device);
  ASSERT_NE(device.Play(), GST_STATE_CHANGE_FAILURE);
  TGstSamplePtr sample = device.Pull();
  ASSERT_TRUE(sample);
  EXPECT_TRUE(gst_structure_has_name(gst_caps_get_structure(gst_sample_get_caps(sample.get()), 0),
                                     "audio/x-raw"));
}

TEST_F(TestCameraProviderTest, UnboundCameraIsListedButMakesNoSource) {
  int listed = 0;
  for (const auto& device : ListTestDevices("Video/Source")) {
    if (DevicePath(device.get()) == "/test-cameras/unbound") {
      ++listed;
      EXPECT_EQ(gst_device_create_element(device.get(), nullptr), nullptr);
    }
  }
  EXPECT_EQ(listed, 1);
}

TEST_F(TestCameraProviderTest, BusyCameraFailsItsStartWithABusyResourceError) {
  TDevicePipeline device(*SetupByPath("/test-cameras/busy"));
  ASSERT_TRUE(device);
  ASSERT_EQ(device.Play(), GST_STATE_CHANGE_FAILURE);
  TGstMessagePtr message = device.WaitForError();
  ASSERT_TRUE(message);
  GError* raw = nullptr;
  gst_message_parse_error(message.get(), &raw, nullptr);
  TGErrorPtr error(raw);
  EXPECT_TRUE(g_error_matches(error.get(), GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_BUSY));
  EXPECT_EQ(std::string(error->message), "Device '/test-cameras/busy' is busy");
}

TEST_F(TestCameraProviderTest, FailingCameraDeliversItsFramesThenAReadError) {
  const TTestCameraSetup& setup = *SetupByPath("/test-cameras/fails");
  TDevicePipeline device(setup);
  ASSERT_TRUE(device);
  ASSERT_NE(device.Play(), GST_STATE_CHANGE_FAILURE);
  TGstMessagePtr message = device.WaitForError();
  ASSERT_TRUE(message);
  GError* raw = nullptr;
  gst_message_parse_error(message.get(), &raw, nullptr);
  TGErrorPtr error(raw);
  EXPECT_TRUE(g_error_matches(error.get(), GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_READ));
  // The frames before the error were handed to the sink before the error was posted.
  int frames = 0;
  while (TGstSamplePtr(gst_app_sink_try_pull_sample(GST_APP_SINK(device.sink.get()), 0)))
    ++frames;
  EXPECT_EQ(frames, setup.fault_frames);
}

// The spoilt even frames are refused by the converter, the odd ones between them are whole.
TEST_F(TestCameraProviderTest, CorruptAndShortFramesAlternateWithWholeOnes) {
  for (const char* path : {"/test-cameras/corrupt-mjpeg", "/test-cameras/short-frames"}) {
    SCOPED_TRACE(path);
    TDevicePipeline device(*SetupByPath(path));
    ASSERT_TRUE(device);
    ASSERT_NE(device.Play(), GST_STATE_CHANGE_FAILURE);
    TFrameConverter converter;
    for (std::int64_t n = 0; n < 8; ++n) {
      TGstSamplePtr sample = device.Pull();
      ASSERT_TRUE(sample);
      TSampleFrame frame(sample.get());
      const TRawFrame* raw = frame.Frame();
      ASSERT_NE(raw, nullptr);
      const std::int32_t width = raw->width;
      const std::int32_t height = raw->height;
      std::vector<std::uint8_t> bgra(static_cast<std::size_t>(width) * height * 4);
      const TConversionResult result =
          converter.Convert(*raw, bgra.data(), width * 4, width, height);
      if (n % 2 == 0) {
        EXPECT_NE(result, TConversionResult::Converted) << "frame " << n;
        continue;
      }
      ASSERT_EQ(result, TConversionResult::Converted) << "frame " << n;
      int checked = 0;
      EXPECT_EQ(PatternMismatches(bgra, width, height, n, 1.5, 48, checked), 0) << "frame " << n;
    }
  }
}

}  // namespace
}  // namespace capture
