// The Linux capture back end against baselines measured in the same run:
// - converting one camera frame to BGRA (YUY2, I420, NV12, MJPEG at 1920x1080 and 3840x2160)
//   against GStreamer's videoconvert (jpegdec before it for MJPEG) doing the same, goal >= 5x
//   faster, and against the libyuv call alone (MJPGToARGB for MJPEG), goal within 1.2x;
// - the frames a 1920x1080 60 fps test camera delivers to an idle main thread in 10 s out of the
//   frames it produces in that time, goal >= 99.5%;
// - resident memory after 100,000 frames and after 1,000 start/stop cycles against the start,
//   goal flat within 1 MB.
// Prints medians, ratios and figures; asserts nothing.
#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#include <gst/gst.h>
#include <libyuv.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "benchmarks/support/bench_timing.h"
#include "capture/linux/frame_converter.h"
#include "capture/linux/gst_ptr.h"
#include "capture/linux/linux_capture_device_manager.h"
#include "capture/linux/linux_video_capture_device.h"
#include "capture/linux/sample_frame.h"
#include "capture/linux/test_camera_provider.h"
#include "imaging/bitmap/bitmap.h"
#include "imaging/bitmap/canvas_manager.h"
#include "runtime/main_thread_wait.h"
#include "runtime/thread.h"

namespace {

using bench::Clock;
using capture::TGstCapsPtr;
using capture::TGstPtr;
using capture::TGstSamplePtr;

// One sample out of a launch line ending in an appsink named "sink".
TGstSamplePtr FirstSample(const std::string& description) {
  GstElement* pipeline = gst_parse_launch(description.c_str(), nullptr);
  TGstPtr<GstElement> owned(GST_ELEMENT(gst_object_ref_sink(pipeline)));
  TGstPtr<GstElement> sink(gst_bin_get_by_name(GST_BIN(pipeline), "sink"));
  gst_element_set_state(pipeline, GST_STATE_PLAYING);
  TGstSamplePtr sample(gst_app_sink_pull_sample(GST_APP_SINK(sink.get())));
  gst_element_set_state(pipeline, GST_STATE_NULL);
  return sample;
}

// GStreamer converting frames of one caps to BGRA: appsrc [! jpegdec] ! videoconvert ! appsink,
// one frame pushed and pulled per call.
class TGStreamerConversion {
 public:
  TGStreamerConversion(GstSample* frame, bool jpeg) : frame_(frame) {
    const std::string description =
        std::string("appsrc name=source format=time ! ") + (jpeg ? "jpegdec ! " : "") +
        "videoconvert ! video/x-raw,format=BGRA ! appsink name=sink sync=false";
    pipeline_.reset(
        GST_ELEMENT(gst_object_ref_sink(gst_parse_launch(description.c_str(), nullptr))));
    source_.reset(gst_bin_get_by_name(GST_BIN(pipeline_.get()), "source"));
    sink_.reset(gst_bin_get_by_name(GST_BIN(pipeline_.get()), "sink"));
    gst_app_src_set_caps(GST_APP_SRC(source_.get()), gst_sample_get_caps(frame));
    gst_element_set_state(pipeline_.get(), GST_STATE_PLAYING);
  }
  ~TGStreamerConversion() { gst_element_set_state(pipeline_.get(), GST_STATE_NULL); }
  TGStreamerConversion(const TGStreamerConversion&) = delete;
  TGStreamerConversion& operator=(const TGStreamerConversion&) = delete;

  void ConvertOne() {
    GstBuffer* buffer = gst_buffer_copy(gst_sample_get_buffer(frame_));  // shares the memory
    GST_BUFFER_PTS(buffer) = static_cast<GstClockTime>(pts_++) * GST_SECOND / 30;
    gst_app_src_push_buffer(GST_APP_SRC(source_.get()), buffer);
    TGstSamplePtr out(gst_app_sink_pull_sample(GST_APP_SINK(sink_.get())));
  }

 private:
  GstSample* frame_;  // not owned
  TGstPtr<GstElement> pipeline_;
  TGstPtr<GstElement> source_;
  TGstPtr<GstElement> sink_;
  std::int64_t pts_ = 0;
};

struct TFormat {
  const char* name;
  const char* encode;  // from videotestsrc's I420 to the camera frame
  bool jpeg;
};

void ConversionBench() {
  std::printf("Conversion of one frame to BGRA (medians of 15, each pair timed in turn):\n");
  std::printf("  %-6s %-10s %13s %8s %9s %10s %8s %12s\n", "format", "size", "videoconvert", "ours",
              "speed-up", "libyuv", "ours", "ours/libyuv");
  const TFormat formats[] = {
      {"YUY2", "videoconvert ! video/x-raw,format=YUY2,colorimetry=bt601", false},
      {"I420", "videoconvert ! video/x-raw,format=I420,colorimetry=bt601", false},
      {"NV12", "videoconvert ! video/x-raw,format=NV12,colorimetry=bt601", false},
      {"MJPEG", "jpegenc quality=85", true},
  };
  for (const auto& [width, height] : {std::pair{1920, 1080}, std::pair{3840, 2160}}) {
    for (const TFormat& format : formats) {
      const std::string size = std::to_string(width) + "x" + std::to_string(height);
      TGstSamplePtr frame = FirstSample(
          "videotestsrc num-buffers=1 pattern=smpte ! video/x-raw,format=I420,colorimetry=bt601,"
          "width=" +
          std::to_string(width) + ",height=" + std::to_string(height) + " ! " + format.encode +
          " ! appsink name=sink");
      capture::TSampleFrame raw(frame.get());
      const capture::TRawFrame* described = raw.Frame();
      if (described == nullptr) {
        std::printf("  %-6s %-10s the frame could not be made\n", format.name, size.c_str());
        continue;
      }
      std::vector<std::uint8_t> out(static_cast<std::size_t>(width) * height * 4);
      capture::TFrameConverter converter;
      const auto ours = [&] {
        converter.Convert(*described, out.data(), width * 4, width, height);
      };
      TGStreamerConversion gstreamer(frame.get(), format.jpeg);
      const auto videoconvert = [&] { gstreamer.ConvertOne(); };
      const capture::TRawFrame& f = *described;
      const auto plane = [&f](int i) {
        return f.data + f.planes[static_cast<std::size_t>(i)].offset;
      };
      const auto stride = [&f](int i) { return f.planes[static_cast<std::size_t>(i)].stride; };
      std::function<void()> libyuv_alone;
      if (f.format == capture::TFrameFormat::YUY2) {
        libyuv_alone = [&] {
          libyuv::YUY2ToARGB(plane(0), stride(0), out.data(), width * 4, width, height);
        };
      } else if (f.format == capture::TFrameFormat::I420) {
        libyuv_alone = [&] {
          libyuv::I420ToARGB(plane(0), stride(0), plane(1), stride(1), plane(2), stride(2),
                             out.data(), width * 4, width, height);
        };
      } else if (f.format == capture::TFrameFormat::NV12) {
        libyuv_alone = [&] {
          libyuv::NV12ToARGB(plane(0), stride(0), plane(1), stride(1), out.data(), width * 4, width,
                             height);
        };
      } else {
        libyuv_alone = [&] {
          libyuv::MJPGToARGB(f.data, f.size, out.data(), width * 4, width, height, width, height);
        };
      }
      const auto [gst_time, ours_time] = bench::CompareInterleaved(15, videoconvert, ours);
      const auto [yuv_time, ours_time2] = bench::CompareInterleaved(15, libyuv_alone, ours);
      std::printf("  %-6s %-10s %10.3f ms %5.3f ms %8.1fx %7.3f ms %5.3f ms %11.2fx\n", format.name,
                  size.c_str(), gst_time * 1e3, ours_time * 1e3, gst_time / ours_time,
                  yuv_time * 1e3, ours_time2 * 1e3, ours_time2 / yuv_time);
    }
  }
  std::printf("  goals: speed-up >= 5x over videoconvert; ours/libyuv <= 1.2x\n");
}

// Resident memory of this process in bytes.
std::int64_t ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  std::int64_t size = 0;
  std::int64_t resident = 0;
  statm >> size >> resident;
  return resident * sysconf(_SC_PAGESIZE);
}

capture::TLinuxVideoCaptureDevice* Camera(capture::TCaptureDeviceManager& registry,
                                          const char* path) {
  for (std::int32_t i = 0; i < registry.Count(); ++i) {
    if (registry.GetDevice(i).UniqueID() == path)
      return dynamic_cast<capture::TLinuxVideoCaptureDevice*>(&registry.GetDevice(i));
  }
  return nullptr;
}

// Serves the main thread until `done` is signalled from another thread after `seconds`.
void ServeFor(double seconds) {
  runtime::TMainThreadWait done;
  std::thread timer([&] {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    done.Signal();
  });
  done.Wait();
  timer.join();
}

void DeliveryBench(capture::TCaptureDeviceManager& registry) {
  capture::TLinuxVideoCaptureDevice* camera = Camera(registry, "/test-cameras/full-hd-60");
  if (camera == nullptr)
    return;
  imaging::TBitmap copy;
  std::int64_t delivered = 0;
  Clock::time_point first;
  Clock::time_point last;
  camera->SetOnSampleBufferReady([&](runtime::TObject*, std::int64_t) {
    last = Clock::now();
    if (delivered++ == 0)
      first = last;
    camera->SampleBufferToBitmap(copy, true);  // as the window does with every frame
  });
  camera->StartCapture();
  ServeFor(10.0);
  const std::int64_t first_time = camera->FirstFrameTime();
  const std::int64_t last_time = camera->LastFrameTime();
  camera->StopCapture();
  camera->SetOnSampleBufferReady({});
  // Produced: the frames numbered by the camera's times from its first to the last one delivered
  // (a frame lost on the way leaves a gap), or, should the stream have been held back, those a
  // camera sends at its rate in the wall time between them, whichever is more.
  const double stamped = std::round(static_cast<double>(last_time - first_time) * 60.0 / 1e7) + 1;
  const double clocked = std::round(bench::Seconds(last - first) * 60.0) + 1.0;
  const double produced = std::max(stamped, clocked);
  std::printf("Frames of a 1920x1080 60 fps camera to an idle main thread over 10 s:\n");
  std::printf(
      "  delivered %lld of %.0f produced: %.2f%% (goal >= 99.5%%); by the frames' times %.0f, "
      "by the wall clock %.0f\n",
      static_cast<long long>(delivered), produced, 100.0 * delivered / produced, stamped, clocked);
}

void FramesMemoryBench(capture::TCaptureDeviceManager& registry) {
  capture::TLinuxVideoCaptureDevice* camera = Camera(registry, "/test-cameras/unpaced");
  if (camera == nullptr)
    return;
  imaging::TBitmap copy;
  std::int64_t frames = 0;
  std::int64_t target = 0;
  std::unique_ptr<runtime::TMainThreadWait> reached;
  camera->SetOnSampleBufferReady([&](runtime::TObject*, std::int64_t) {
    camera->SampleBufferToBitmap(copy, true);
    if (++frames == target)
      reached->Signal();
  });
  const auto run_to = [&](std::int64_t count) {
    target = count;
    reached = std::make_unique<runtime::TMainThreadWait>();
    reached->Wait();
  };
  camera->StartCapture();
  run_to(1000);  // the start: everything made, caches warm
  const std::int64_t start = ResidentBytes();
  const auto begin = Clock::now();
  run_to(101000);
  const double seconds = bench::Seconds(Clock::now() - begin);
  const std::int64_t after = ResidentBytes();
  camera->StopCapture();
  camera->SetOnSampleBufferReady({});
  std::printf(
      "Resident memory over 100,000 frames (320x240 I420, as fast as taken, %.0f frames/s):\n",
      100000 / seconds);
  std::printf("  %.2f MB at the start, %.2f MB after: %+.3f MB (goal: within 1 MB)\n",
              start / 1048576.0, after / 1048576.0, (after - start) / 1048576.0);
}

void CyclesMemoryBench(capture::TCaptureDeviceManager& registry) {
  capture::TLinuxVideoCaptureDevice* camera = Camera(registry, "/test-cameras/bgra");
  if (camera == nullptr)
    return;
  imaging::TBitmap copy;
  std::unique_ptr<runtime::TMainThreadWait> frame;
  std::int64_t frames = 0;
  camera->SetOnSampleBufferReady([&](runtime::TObject*, std::int64_t) {
    camera->SampleBufferToBitmap(copy, true);
    ++frames;
    frame->Signal();
  });
  const auto cycle = [&] {
    frame = std::make_unique<runtime::TMainThreadWait>();
    camera->StartCapture();
    frame->Wait();  // a frame in, the next ones in flight
    camera->StopCapture();
  };
  for (int i = 0; i < 20; ++i)
    cycle();  // the start: the plugins loaded, caches warm
  const std::int64_t start = ResidentBytes();
  const auto begin = Clock::now();
  for (int i = 0; i < 1000; ++i)
    cycle();
  const double seconds = bench::Seconds(Clock::now() - begin);
  const std::int64_t after = ResidentBytes();
  camera->SetOnSampleBufferReady({});
  std::printf("Resident memory over 1,000 start/stop cycles (%.1f ms each, %lld frames in all):\n",
              seconds, static_cast<long long>(frames));
  std::printf("  %.2f MB at the start, %.2f MB after: %+.3f MB (goal: within 1 MB)\n",
              start / 1048576.0, after / 1048576.0, (after - start) / 1048576.0);
}

}  // namespace

int main() {
  gst_init(nullptr, nullptr);
  ConversionBench();
  capture::RegisterTestCameraProvider();
  runtime::InitThreadModule();
  {
    capture::TLinuxCaptureDeviceManager registry;
    DeliveryBench(registry);
    FramesMemoryBench(registry);
    CyclesMemoryBench(registry);
  }
  runtime::DoneThreadModule();
  imaging::TCanvasManager::UnInitialize();
  return 0;
}
