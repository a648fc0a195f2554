#include "capture/linux/test_camera_provider.h"

#include <gst/gst.h>

#include <array>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "capture/linux/gst_ptr.h"
#include "capture/linux/test_camera_pattern.h"

namespace capture {

namespace {

constexpr const char* kVideo = "Video/Source";
constexpr const char* kAudio = "Audio/Source";
using enum TTestCameraFault;

// clang-format off
constexpr std::array kCameras{
  TTestCameraSetup{"Test Microphone", "/test-cameras/microphone", "Sine tone", kAudio,
                  "audio/x-raw,format=S16LE,layout=interleaved,rate=48000,channels=1", None, 0, true},
  TTestCameraSetup{"Test Camera YUY2", "/test-cameras/yuy2", "Checkers, YUY2 640 x 480", kVideo,
                  "video/x-raw,format=YUY2,width=640,height=480,framerate=30/1", None, 0, true},
  TTestCameraSetup{"Test Camera UYVY", "/test-cameras/uyvy", "Checkers, UYVY 320 x 240", kVideo,
                  "video/x-raw,format=UYVY,width=320,height=240,framerate=30/1", None, 0, true},
  TTestCameraSetup{"Test Camera I420 HD", "/test-cameras/i420-hd", "Checkers, I420 1280 x 720",
                  kVideo, "video/x-raw,format=I420,width=1280,height=720,framerate=30/1", None, 0,
                  true},
  TTestCameraSetup{"Test Camera NV12", "/test-cameras/nv12", "Checkers, NV12 333 x 187", kVideo,
                  "video/x-raw,format=NV12,width=333,height=187,framerate=30/1", None, 0, true},
  TTestCameraSetup{"Test Camera BGRx", "/test-cameras/bgrx", "Checkers, BGRx 200 x 150", kVideo,
                  "video/x-raw,format=BGRx,width=200,height=150,framerate=30/1", None, 0, true},
  TTestCameraSetup{"Test Camera BGRA", "/test-cameras/bgra", "Checkers, BGRA 64 x 48", kVideo,
                  "video/x-raw,format=BGRA,width=64,height=48,framerate=30/1", None, 0, true},
  TTestCameraSetup{"Test Camera RGB", "/test-cameras/rgb", "Checkers, RGB 175 x 99", kVideo,
                  "video/x-raw,format=RGB,width=175,height=99,framerate=30/1", None, 0, true},
  TTestCameraSetup{"Test Camera MJPEG", "/test-cameras/mjpeg", "Checkers, MJPEG 640 x 360", kVideo,
                  "image/jpeg,width=640,height=360,framerate=30/1", None, 0, true},
  TTestCameraSetup{"Test Camera Formats", "/test-cameras/formats", nullptr, kVideo,
                  "video/x-raw,format=UYVY,width=800,height=600,framerate=30/1;"
                  "video/x-raw,format=I420,width=320,height=240,framerate=30/1;"
                  "video/x-raw,format=NV12,width=1280,height=720,framerate=30/1", None, 0, true},
  TTestCameraSetup{"Test Camera Y444", "/test-cameras/y444", "Checkers, Y444 352 x 288", kVideo,
                  "video/x-raw,format=Y444,width=352,height=288,framerate=30/1", None, 0, true},
  TTestCameraSetup{"Test Camera Twin", "/test-cameras/twin-1", "Checkers, YUY2 320 x 240", kVideo,
                  "video/x-raw,format=YUY2,width=320,height=240,framerate=30/1", None, 0, true},
  TTestCameraSetup{"Test Camera Twin", "/test-cameras/twin-2", "Checkers, YUY2 160 x 120", kVideo,
                  "video/x-raw,format=YUY2,width=160,height=120,framerate=30/1", None, 0, true},
  TTestCameraSetup{"Test Camera Full HD 60", "/test-cameras/full-hd-60",
                  "Checkers, YUY2 1920 x 1080 at 60 fps", kVideo,
                  "video/x-raw,format=YUY2,width=1920,height=1080,framerate=60/1", None, 0, true},
  TTestCameraSetup{"Test Camera 4K", "/test-cameras/4k", "Checkers, YUY2 3840 x 2160", kVideo,
                  "video/x-raw,format=YUY2,width=3840,height=2160,framerate=30/1", None, 0, true},
  TTestCameraSetup{"Test Camera 4K MJPEG", "/test-cameras/4k-mjpeg", "Checkers, MJPEG 3840 x 2160",
                  kVideo, "image/jpeg,width=3840,height=2160,framerate=30/1", None, 0, true},
  TTestCameraSetup{"Test Camera 4K NV12", "/test-cameras/4k-nv12", "Checkers, NV12 3840 x 2160",
                  kVideo, "video/x-raw,format=NV12,width=3840,height=2160,framerate=30/1", None, 0,
                  true},
  TTestCameraSetup{"Test Camera Unpaced", "/test-cameras/unpaced",
                  "Checkers, I420 320 x 240, as fast as taken", kVideo,
                  "video/x-raw,format=I420,width=320,height=240,framerate=30/1", None, 0, false},
  TTestCameraSetup{"Test Camera Busy", "/test-cameras/busy", "Refuses to start", kVideo,
                  "video/x-raw,format=YUY2,width=640,height=480,framerate=30/1", RefusesStart, 0,
                  true},
  TTestCameraSetup{"Test Camera Error On Start", "/test-cameras/error-on-start",
                  "Posts an error while it starts", kVideo,
                  "video/x-raw,format=YUY2,width=320,height=240,framerate=30/1", ErrorOnStart, 0,
                  true},
  TTestCameraSetup{"Test Camera Unbound", "/test-cameras/unbound", "Makes no source", kVideo,
                  "video/x-raw,format=YUY2,width=320,height=240,framerate=30/1", NoElement, 0,
                  true},
  TTestCameraSetup{"Test Camera Fails", "/test-cameras/fails", "Read error after 5 frames", kVideo,
                  "video/x-raw,format=YUY2,width=320,height=240,framerate=10/1", ErrorAfterFrames,
                  5, true},
  TTestCameraSetup{"Test Camera Silent", "/test-cameras/silent", "Starts, sends no frame", kVideo,
                  "video/x-raw,format=YUY2,width=320,height=240,framerate=30/1", DeliversNothing,
                  0, true},
  TTestCameraSetup{"Test Camera Fails At Once", "/test-cameras/fails-at-once",
                  "Read error instead of its first frame", kVideo,
                  "video/x-raw,format=YUY2,width=320,height=240,framerate=30/1", ErrorAfterFrames,
                  0, true},
  TTestCameraSetup{"Test Camera Corrupt MJPEG", "/test-cameras/corrupt-mjpeg",
                  "Every even frame corrupt, MJPEG 320 x 240", kVideo,
                  "image/jpeg,width=320,height=240,framerate=30/1", CorruptJpeg, 0, true},
  TTestCameraSetup{"Test Camera Short Frames", "/test-cameras/short-frames",
                  "Every even frame cut short, YUY2 320 x 240", kVideo,
                  "video/x-raw,format=YUY2,width=320,height=240,framerate=30/1", ShortFrames, 0,
                  true},
};
// clang-format on

void PostError(GstElement* element, GQuark domain, gint code, const std::string& text,
               const char* debug) {
  gst_element_message_full(element, GST_MESSAGE_ERROR, domain, code, g_strdup(text.c_str()),
                           g_strdup(debug), __FILE__, "capture::test_camera", __LINE__);
}

// ---- The source element: a bin of test source, caps filter (and encoder), with the fault
// modes on its output.

struct TTestCameraSource {
  GstBin bin;
  const TTestCameraSetup* setup;
};
struct TTestCameraSourceClass {
  GstBinClass parent_class;
};

GstElementClass* g_source_parent_class = nullptr;

GstStateChangeReturn SourceChangeState(GstElement* element, GstStateChange transition) {
  const TTestCameraSetup& setup = *reinterpret_cast<TTestCameraSource*>(element)->setup;
  if (transition == GST_STATE_CHANGE_NULL_TO_READY && setup.fault == RefusesStart) {
    PostError(element, GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_BUSY,
              std::string("Device '") + setup.path + "' is busy",
              "test camera: refuses to start (Device or resource busy)");
    return GST_STATE_CHANGE_FAILURE;
  }
  if (transition == GST_STATE_CHANGE_READY_TO_PAUSED && setup.fault == ErrorOnStart) {
    PostError(element, GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_SETTINGS,
              "Could not apply the camera's settings.", "test camera: error while starting");
  }
  return g_source_parent_class->change_state(element, transition);
}

void SourceClassInit(gpointer klass, gpointer /*data*/) {
  g_source_parent_class = static_cast<GstElementClass*>(g_type_class_peek_parent(klass));
  static_cast<GstElementClass*>(klass)->change_state = SourceChangeState;
}

GType SourceType() {
  static const GType type = g_type_register_static_simple(
      GST_TYPE_BIN, "CamsnapTestCameraSource", sizeof(TTestCameraSourceClass), SourceClassInit,
      sizeof(TTestCameraSource), nullptr, static_cast<GTypeFlags>(0));
  return type;
}

// State of the fault probe on the source's output; called on the streaming thread only.
struct TFaultProbe {
  GstElement* source = nullptr;  // not owned: the bin that holds the probed pad outlives the probe
  const TTestCameraSetup* setup = nullptr;
  std::int64_t frames = 0;
};

void DestroyFaultProbe(gpointer probe) {
  delete static_cast<TFaultProbe*>(probe);
}

// The three ways a JPEG frame is spoilt, in turn.
void SpoilJpeg(GstBuffer* buffer, std::int64_t n) {
  const gsize size = gst_buffer_get_size(buffer);
  switch ((n / 2) % 3) {
    case 0:
      gst_buffer_resize(buffer, 0, static_cast<gssize>(size / 2));
      break;
    case 1: {
      const guint8 end_marker[2] = {0xFF, 0xD9};
      gst_buffer_fill(buffer, size * 3 / 4, end_marker, sizeof end_marker);
      break;
    }
    default: {
      const guint8 garbage[4] = {0x12, 0x34, 0x56, 0x78};
      gst_buffer_fill(buffer, 0, garbage, sizeof garbage);
      break;
    }
  }
}

GstPadProbeReturn FaultProbe(GstPad* /*pad*/, GstPadProbeInfo* info, gpointer data) {
  auto& probe = *static_cast<TFaultProbe*>(data);
  const std::int64_t n = probe.frames++;
  switch (probe.setup->fault) {
    case ErrorAfterFrames:
      if (n >= probe.setup->fault_frames) {
        PostError(probe.source, GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_READ,
                  "Could not read from resource.", "test camera: read error after its frames");
        GST_PAD_PROBE_INFO_FLOW_RETURN(info) = GST_FLOW_ERROR;
        gst_buffer_unref(GST_PAD_PROBE_INFO_BUFFER(info));
        GST_PAD_PROBE_INFO_DATA(info) = nullptr;
        return GST_PAD_PROBE_HANDLED;
      }
      break;
    case DeliversNothing:
      return GST_PAD_PROBE_DROP;
    case CorruptJpeg:
    case ShortFrames:
      if (n % 2 == 0) {
        GstBuffer* buffer = gst_buffer_make_writable(GST_PAD_PROBE_INFO_BUFFER(info));
        GST_PAD_PROBE_INFO_DATA(info) = buffer;
        if (probe.setup->fault == CorruptJpeg) {
          SpoilJpeg(buffer, n);
        } else {
          gst_buffer_resize(buffer, 0, static_cast<gssize>(gst_buffer_get_size(buffer) / 2));
        }
      }
      break;
    default:
      break;
  }
  return GST_PAD_PROBE_OK;
}

// Adds `factory` to the bin and links it after `previous` (when given); nullptr when the element
// does not exist.
GstElement* AddElement(GstBin* bin, const char* factory, GstElement* previous) {
  GstElement* element = gst_element_factory_make(factory, nullptr);
  if (element == nullptr)
    return nullptr;
  gst_bin_add(bin, element);
  if (previous != nullptr && !gst_element_link(previous, element))
    return nullptr;
  return element;
}

GstElement* AddCapsFilter(GstBin* bin, GstCaps* caps, GstElement* previous) {
  GstElement* filter = AddElement(bin, "capsfilter", previous);
  if (filter != nullptr)
    g_object_set(filter, "caps", caps, nullptr);
  return filter;
}

// The chain inside the bin; returns its last element, or nullptr when one is missing.
GstElement* BuildChain(GstBin* bin, const TTestCameraSetup& setup) {
  TGstCapsPtr caps(gst_caps_from_string(setup.caps));
  if (!caps)
    return nullptr;
  if (std::string_view(setup.device_class) == kAudio) {
    GstElement* source = AddElement(bin, "audiotestsrc", nullptr);
    if (source == nullptr)
      return nullptr;
    g_object_set(source, "is-live", setup.live ? TRUE : FALSE, nullptr);
    return AddCapsFilter(bin, caps.get(), source);
  }
  GstElement* source = AddElement(bin, "videotestsrc", nullptr);
  if (source == nullptr)
    return nullptr;
  gst_util_set_object_arg(G_OBJECT(source), "pattern", "checkers-8");
  g_object_set(source, "is-live", setup.live ? TRUE : FALSE, "horizontal-speed",
               test_camera::kScrollPerFrame, nullptr);
  const GstStructure* first = gst_caps_get_structure(caps.get(), 0);
  if (!gst_structure_has_name(first, "image/jpeg"))
    return AddCapsFilter(bin, caps.get(), source);
  // A JPEG camera: raw frames of its size and rate, encoded.
  TGstCapsPtr raw(gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "I420", nullptr));
  GstStructure* raw_fields = gst_caps_get_structure(raw.get(), 0);
  for (const char* field : {"width", "height", "framerate"}) {
    if (const GValue* value = gst_structure_get_value(first, field))
      gst_structure_set_value(raw_fields, field, value);
  }
  GstElement* raw_filter = AddCapsFilter(bin, raw.get(), source);
  if (raw_filter == nullptr)
    return nullptr;
  GstElement* encoder = AddElement(bin, "jpegenc", raw_filter);
  if (encoder == nullptr)
    return nullptr;
  g_object_set(encoder, "quality", 90, nullptr);
  return AddCapsFilter(bin, caps.get(), encoder);
}

GstElement* MakeSource(const TTestCameraSetup& setup, const gchar* name) {
  auto* element = static_cast<GstElement*>(g_object_new(SourceType(), "name", name, nullptr));
  reinterpret_cast<TTestCameraSource*>(element)->setup = &setup;
  GstBin* bin = GST_BIN_CAST(element);
  GstElement* last = BuildChain(bin, setup);
  if (last == nullptr) {
    gst_object_unref(gst_object_ref_sink(element));
    return nullptr;
  }
  TGstPtr<GstPad> output(gst_element_get_static_pad(last, "src"));
  gst_pad_add_probe(output.get(), GST_PAD_PROBE_TYPE_BUFFER, FaultProbe,
                    new TFaultProbe{element, &setup}, DestroyFaultProbe);
  gst_element_add_pad(element, gst_ghost_pad_new("src", output.get()));
  return element;
}

// ---- The devices.

struct TTestCameraDevice {
  GstDevice device;
  const TTestCameraSetup* setup;
};
struct TTestCameraDeviceClass {
  GstDeviceClass parent_class;
};

GstElement* DeviceCreateElement(GstDevice* device, const gchar* name) {
  const TTestCameraSetup& setup = *reinterpret_cast<TTestCameraDevice*>(device)->setup;
  return setup.fault == NoElement ? nullptr : MakeSource(setup, name);
}

void DeviceClassInit(gpointer klass, gpointer /*data*/) {
  static_cast<GstDeviceClass*>(klass)->create_element = DeviceCreateElement;
}

GType DeviceType() {
  static const GType type = g_type_register_static_simple(
      GST_TYPE_DEVICE, "CamsnapTestCameraDevice", sizeof(TTestCameraDeviceClass), DeviceClassInit,
      sizeof(TTestCameraDevice), nullptr, static_cast<GTypeFlags>(0));
  return type;
}

GstDevice* MakeDevice(const TTestCameraSetup& setup) {
  TGstCapsPtr caps(gst_caps_from_string(setup.caps));
  TGstStructurePtr properties(
      gst_structure_new("test-camera", "device.path", G_TYPE_STRING, setup.path, nullptr));
  if (setup.description != nullptr)
    gst_structure_set(properties.get(), "device.description", G_TYPE_STRING, setup.description,
                      nullptr);
  auto* device = static_cast<GstDevice*>(
      g_object_new(DeviceType(), "display-name", setup.name, "caps", caps.get(), "device-class",
                   setup.device_class, "properties", properties.get(), nullptr));
  reinterpret_cast<TTestCameraDevice*>(device)->setup = &setup;
  return device;
}

// ---- The provider: lists every device of the table whenever it is probed.

struct TTestCameraProvider {
  GstDeviceProvider provider;
};
struct TTestCameraProviderClass {
  GstDeviceProviderClass parent_class;
};

GList* ProviderProbe(GstDeviceProvider* /*provider*/) {
  GList* devices = nullptr;
  for (const TTestCameraSetup& setup : kCameras)
    devices = g_list_append(devices, gst_object_ref_sink(MakeDevice(setup)));
  return devices;
}

void ProviderClassInit(gpointer klass, gpointer /*data*/) {
  auto* provider_class = static_cast<GstDeviceProviderClass*>(klass);
  provider_class->probe = ProviderProbe;
  gst_device_provider_class_set_static_metadata(
      provider_class, "Test cameras", "Source/Audio/Video",
      "Cameras and a microphone built on GStreamer's test sources", "Camera snapshot");
}

GType ProviderType() {
  static const GType type = g_type_register_static_simple(
      GST_TYPE_DEVICE_PROVIDER, "CamsnapTestCameraProvider", sizeof(TTestCameraProviderClass),
      ProviderClassInit, sizeof(TTestCameraProvider), nullptr, static_cast<GTypeFlags>(0));
  return type;
}

gboolean PluginInit(GstPlugin* plugin) {
  return gst_device_provider_register(plugin, "camsnaptestcameras", GST_RANK_PRIMARY,
                                      ProviderType());
}

}  // namespace

std::span<const TTestCameraSetup> TestCameras() {
  return kCameras;
}

bool RegisterTestCameraProvider() {
  static std::once_flag once;
  static bool registered = false;
  std::call_once(once, [] {
    gst_init(nullptr, nullptr);
    registered = gst_plugin_register_static(
                     GST_VERSION_MAJOR, GST_VERSION_MINOR, "camsnaptestcameras",
                     "Test cameras built on GStreamer's test sources", PluginInit, "1.0", "unknown",
                     "camsnap", "camera-snapshot", "camera-snapshot") == TRUE;
  });
  return registered;
}

}  // namespace capture
