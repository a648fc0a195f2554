// The virtual camera DLL on its own, through Wine's real DirectShow: the system device
// enumerator lists the registered instances, the capture graph builder connects them, and the
// frames that reach a sample grabber are the pattern, in order and time-stamped.
#include <dshow.h>
#include <qedit.h>
#include <wincodec.h>

#include <gtest/gtest.h>

#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "capture/windows/com/com_ptr.h"
#include "capture/windows/support/registered_cameras.h"
#include "capture/windows/virtual_camera/virtual_camera_config.h"
#include "capture/windows/virtual_camera/virtual_camera_pattern.h"

// Wine's sample grabber and null renderer; their classes are in the import library only.
EXTERN_C const CLSID CLSID_SampleGrabber;
EXTERN_C const CLSID CLSID_NullRenderer;

namespace capture {
namespace {

using namespace capture::virtual_camera;
using testing_support::CameraInstance;
using testing_support::TComApartment;
using testing_support::TRegisteredCameras;
using windows::TComPtr;

struct TDeviceEntry {
  std::string name;
  std::string path;
  std::optional<std::string> description;
  TComPtr<IMoniker> moniker;
};

std::optional<std::string> ReadBagText(IPropertyBag& bag, const wchar_t* name) {
  VARIANT value;
  VariantInit(&value);
  std::optional<std::string> text;
  if (SUCCEEDED(bag.Read(name, &value, nullptr)) && value.vt == VT_BSTR) {
    std::string narrow;
    for (const wchar_t* c = value.bstrVal; *c; ++c)
      narrow.push_back(static_cast<char>(*c));
    text = narrow;
  }
  VariantClear(&value);
  return text;
}

// The video input devices as the system device enumerator lists them.
std::vector<TDeviceEntry> VideoInputDevices() {
  std::vector<TDeviceEntry> devices;
  TComPtr<ICreateDevEnum> enumerator;
  EXPECT_EQ(S_OK, CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_ICreateDevEnum, enumerator.PutVoid()));
  if (!enumerator)
    return devices;
  TComPtr<IEnumMoniker> monikers;
  enumerator->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, monikers.Put(), 0);
  if (!monikers)
    return devices;
  TComPtr<IMoniker> moniker;
  while (monikers->Next(1, moniker.Put(), nullptr) == S_OK) {
    TComPtr<IPropertyBag> bag;
    moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, bag.PutVoid());
    TDeviceEntry entry;
    if (bag) {
      entry.name = ReadBagText(*bag.Get(), L"FriendlyName").value_or("");
      entry.path = ReadBagText(*bag.Get(), L"DevicePath").value_or("");
      entry.description = ReadBagText(*bag.Get(), L"Description");
    }
    entry.moniker = moniker;
    devices.push_back(entry);
  }
  return devices;
}

TComPtr<IBaseFilter> BindCamera(const std::string& name, HRESULT* result = nullptr) {
  for (auto& device : VideoInputDevices()) {
    if (device.name != name)
      continue;
    TComPtr<IBaseFilter> filter;
    const HRESULT hr =
        device.moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, filter.PutVoid());
    if (result)
      *result = hr;
    return filter;
  }
  ADD_FAILURE() << "no device named " << name;
  return {};
}

// One sample as the grabber saw it.
struct TSeenSample {
  std::uint32_t counter = 0;
  REFERENCE_TIME start = 0;
  REFERENCE_TIME end = 0;
  bool times_set = false;
  long bad_pixels = 0;  // pixels (RGB32), pixel pairs (YUY2) or 2x2 blocks (NV12) that differ
                        // from the pattern
  std::vector<std::uint8_t> jpeg;  // MJPG: the picture, decoded on the test's thread
  DWORD thread = 0;
};

// Checks every sample against the pattern on the streaming thread and counts them; Wait
// returns once `count` samples arrived (a handshake, with a generous bound as a guard).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
class TSampleCollector final : public ISampleGrabberCB {
 public:
  explicit TSampleCollector(TVirtualCameraFormat format) : format_(format) {}

  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (iid == IID_IUnknown || iid == IID_ISampleGrabberCB) {
      *out = static_cast<ISampleGrabberCB*>(this);
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // Lives on the test's stack, beyond the graph.
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }

  STDMETHODIMP SampleCB(double, IMediaSample* sample) override {
    TSeenSample seen;
    seen.thread = GetCurrentThreadId();
    seen.times_set = sample->GetTime(&seen.start, &seen.end) == S_OK;
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    if (format_.subtype == TPatternFormat::MJPG) {
      const long length = sample->GetActualDataLength();
      if (length > 0 && length <= format_.ImageSize())
        seen.jpeg.assign(data, data + length);
    } else if (sample->GetActualDataLength() != format_.ImageSize()) {
      seen.bad_pixels = -1;
    } else if (format_.IsAudio()) {
      // Buffer n holds samples n * S ... n * S + S - 1 of the sawtooth.
      seen.counter = static_cast<std::uint32_t>(seen.start / format_.FrameDuration());
      const std::uint64_t first = std::uint64_t{seen.counter} * format_.SamplesPerBuffer();
      for (int i = 0; i < format_.SamplesPerBuffer(); ++i) {
        for (int c = 0; c < format_.channels; ++c) {
          std::int16_t value;
          std::memcpy(&value, data + (i * format_.channels + c) * 2, 2);
          seen.bad_pixels += value != AudioSample(first + i, c);
        }
      }
    } else {
      seen.counter = ReadCounter(format_.width, format_.height, format_.width, format_.height,
                                 [&](int x, int y) { return Brightness(data, x, y); });
      seen.bad_pixels = CountBadPixels(data, seen.counter);
    }
    {
      std::lock_guard lock(lock_);
      samples_.push_back(seen);
    }
    changed_.notify_all();
    return S_OK;
  }
  STDMETHODIMP BufferCB(double, BYTE*, long) override { return E_NOTIMPL; }

  bool Wait(std::size_t count) {
    std::unique_lock lock(lock_);
    return changed_.wait_for(lock, std::chrono::seconds(30),
                             [&] { return samples_.size() >= count; });
  }
  std::vector<TSeenSample> Samples() {
    std::lock_guard lock(lock_);
    return samples_;
  }

 private:
  // Red (RGB32, rows bottom-up) or luma (YUY2, NV12) of picture pixel (x, y).
  int Brightness(const BYTE* data, int x, int y) const {
    if (format_.subtype == TPatternFormat::RGB32)
      return data[(format_.height - 1 - y) * format_.Stride() + x * 4 + 2];
    if (format_.subtype == TPatternFormat::NV12)
      return data[y * format_.Stride() + x];
    return data[y * format_.Stride() + x * 2];
  }

  long CountBadPixels(const BYTE* data, std::uint32_t frame) const {
    long bad = 0;
    if (format_.subtype == TPatternFormat::NV12) {
      // The luma plane, then one U, V pair per 2x2 block.
      const BYTE* chroma = data + format_.width * format_.height;
      for (int y = 0; y < format_.height; y += 2) {
        const BYTE* luma = data + y * format_.width;
        const BYTE* pairs = chroma + y / 2 * format_.width;
        for (int x = 0; x < format_.width; x += 2) {
          const TYuv c = YuvFromRgb(PatternRgb(format_.width, format_.height, frame, x, y));
          bad += luma[x] != c.y || luma[x + 1] != c.y || luma[x + format_.width] != c.y ||
                 luma[x + 1 + format_.width] != c.y || pairs[x] != c.u || pairs[x + 1] != c.v;
        }
      }
      return bad;
    }
    for (int y = 0; y < format_.height; ++y) {
      if (format_.subtype == TPatternFormat::RGB32) {
        const BYTE* row = data + (format_.height - 1 - y) * format_.Stride();
        for (int x = 0; x < format_.width; ++x, row += 4) {
          const TRgb c = PatternRgb(format_.width, format_.height, frame, x, y);
          bad += row[0] != c.b || row[1] != c.g || row[2] != c.r;
        }
      } else {
        const BYTE* row = data + y * format_.Stride();
        for (int x = 0; x < format_.width; x += 2, row += 4) {
          const TYuv c = YuvFromRgb(PatternRgb(format_.width, format_.height, frame, x, y));
          bad += row[0] != c.y || row[1] != c.u || row[2] != c.y || row[3] != c.v;
        }
      }
    }
    return bad;
  }

  TVirtualCameraFormat format_;
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<TSeenSample> samples_;
};
#pragma GCC diagnostic pop

// camera -> sample grabber (set to the camera's subtype) -> null renderer, built by the
// capture graph builder.
struct TGrabberGraph {
  TComPtr<IGraphBuilder> graph;
  TComPtr<ICaptureGraphBuilder2> builder;
  TComPtr<IMediaControl> control;
  TComPtr<IMediaEvent> events;
  std::vector<TComPtr<ISampleGrabber>> grabbers;

  TGrabberGraph() {
    EXPECT_EQ(S_OK, CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER,
                                     IID_IGraphBuilder, graph.PutVoid()));
    EXPECT_EQ(S_OK, CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, CLSCTX_INPROC_SERVER,
                                     IID_ICaptureGraphBuilder2, builder.PutVoid()));
    builder->SetFiltergraph(graph.Get());
    control = graph.As<IMediaControl>();
    events = graph.As<IMediaEvent>(IID_IMediaEvent);
  }
  ~TGrabberGraph() {
    if (control)
      control->Stop();
    for (auto& grabber : grabbers)
      grabber->SetCallback(nullptr, 0);
  }

  // Adds the camera and its chain; the result of RenderStream.
  HRESULT Add(IBaseFilter* camera, const wchar_t* name, TPatternFormat subtype,
              TSampleCollector* collector) {
    EXPECT_EQ(S_OK, graph->AddFilter(camera, name));
    TComPtr<IBaseFilter> grabber_filter, null_renderer;
    EXPECT_EQ(S_OK, CoCreateInstance(CLSID_SampleGrabber, nullptr, CLSCTX_INPROC_SERVER,
                                     IID_IBaseFilter, grabber_filter.PutVoid()));
    EXPECT_EQ(S_OK, CoCreateInstance(CLSID_NullRenderer, nullptr, CLSCTX_INPROC_SERVER,
                                     IID_IBaseFilter, null_renderer.PutVoid()));
    auto grabber = grabber_filter.As<ISampleGrabber>();
    AM_MEDIA_TYPE type{};
    type.majortype = subtype == TPatternFormat::PCM16 ? MEDIATYPE_Audio : MEDIATYPE_Video;
    type.subtype = subtype == TPatternFormat::RGB32  ? MEDIASUBTYPE_RGB32
                   : subtype == TPatternFormat::YUY2 ? MEDIASUBTYPE_YUY2
                   : subtype == TPatternFormat::NV12 ? MEDIASUBTYPE_NV12
                   : subtype == TPatternFormat::MJPG ? MEDIASUBTYPE_MJPG
                                                     : MEDIASUBTYPE_PCM;
    grabber->SetMediaType(&type);
    grabber->SetBufferSamples(FALSE);
    grabber->SetOneShot(FALSE);
    grabber->SetCallback(collector, 0);
    grabbers.push_back(grabber);
    const std::wstring grabber_name = std::wstring(name) + L" grabber";
    const std::wstring null_name = std::wstring(name) + L" null";
    graph->AddFilter(grabber_filter.Get(), grabber_name.c_str());
    graph->AddFilter(null_renderer.Get(), null_name.c_str());
    return builder->RenderStream(
        &PIN_CATEGORY_CAPTURE,
        subtype == TPatternFormat::PCM16 ? &MEDIATYPE_Audio : &MEDIATYPE_Video, camera,
        grabber_filter.Get(), null_renderer.Get());
  }

  // Waits for the next event of the graph with code `code`; its first parameter.
  std::optional<LONG_PTR> WaitEvent(long code) {
    for (int i = 0; i < 300; ++i) {
      long got = 0;
      LONG_PTR p1 = 0, p2 = 0;
      if (events->GetEvent(&got, &p1, &p2, 100) == S_OK) {
        events->FreeEventParams(got, p1, p2);
        if (got == code)
          return p1;
      }
    }
    return std::nullopt;
  }
};

// A JPEG picture decoded by the system's imaging component into 24-bit BGR rows, top-down;
// empty when it does not decode to `width` x `height`.
std::vector<std::uint8_t> DecodeJpeg(const std::vector<std::uint8_t>& jpeg, int width, int height) {
  TComPtr<IWICImagingFactory> factory;
  TComPtr<IWICStream> stream;
  TComPtr<IWICBitmapDecoder> decoder;
  TComPtr<IWICBitmapFrameDecode> frame;
  TComPtr<IWICFormatConverter> converter;
  UINT w = 0, h = 0;
  std::vector<std::uint8_t> rows(static_cast<std::size_t>(width) * 3 * height);
  if (jpeg.empty() ||
      FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                              IID_IWICImagingFactory, factory.PutVoid())) ||
      FAILED(factory->CreateStream(stream.Put())) ||
      FAILED(stream->InitializeFromMemory(const_cast<BYTE*>(jpeg.data()),
                                          static_cast<DWORD>(jpeg.size()))) ||
      FAILED(factory->CreateDecoderFromStream(stream.Get(), nullptr, WICDecodeMetadataCacheOnDemand,
                                              decoder.Put())) ||
      FAILED(decoder->GetFrame(0, frame.Put())) || FAILED(frame->GetSize(&w, &h)) ||
      w != static_cast<UINT>(width) || h != static_cast<UINT>(height) ||
      FAILED(factory->CreateFormatConverter(converter.Put())) ||
      FAILED(converter->Initialize(frame.Get(), GUID_WICPixelFormat24bppBGR,
                                   WICBitmapDitherTypeNone, nullptr, 0,
                                   WICBitmapPaletteTypeCustom)) ||
      FAILED(converter->CopyPixels(nullptr, static_cast<UINT>(width * 3),
                                   static_cast<UINT>(rows.size()), rows.data())))
    return {};
  return rows;
}

// A decoded MJPG frame against the pattern: its counter, read back, into `seen`; the mean
// difference per channel (JPEG is lossy, most of all at the pattern's sharp edges).
double JpegDifference(const TVirtualCameraFormat& format, TSeenSample& seen) {
  const std::vector<std::uint8_t> rows = DecodeJpeg(seen.jpeg, format.width, format.height);
  if (rows.empty())
    return 255;
  const auto at = [&](int x, int y) { return rows.data() + (y * format.width + x) * 3; };
  seen.counter = ReadCounter(format.width, format.height, format.width, format.height,
                             [&](int x, int y) { return static_cast<int>(at(x, y)[2]); });
  double sum = 0;
  for (int y = 0; y < format.height; ++y) {
    for (int x = 0; x < format.width; ++x) {
      const TRgb c = PatternRgb(format.width, format.height, seen.counter, x, y);
      const std::uint8_t* p = at(x, y);
      sum += std::abs(p[0] - c.b) + std::abs(p[1] - c.g) + std::abs(p[2] - c.r);
    }
  }
  return sum / (3.0 * format.width * format.height);
}

class VirtualCameraTest : public ::testing::Test {
 protected:
  TComApartment com_;
};

TEST_F(VirtualCameraTest, EnumeratorListsEveryRegisteredInstanceWithItsTexts) {
  EXPECT_TRUE(VideoInputDevices().empty()) << "a fresh prefix has no camera";
  auto plain = CameraInstance("EnumA", "Camera A");
  auto described = CameraInstance("EnumB", "Camera B", "YUY2 640x480 15");
  described.description = "Second test camera";
  {
    TRegisteredCameras cameras({plain, described});
    auto devices = VideoInputDevices();
    ASSERT_EQ(2u, devices.size());
    // The enumerator's order is its own; look the entries up by name.
    for (const auto& device : devices) {
      if (device.name == "Camera A") {
        EXPECT_EQ("virtual-camera:EnumA", device.path);
        EXPECT_FALSE(device.description.has_value());
      } else {
        EXPECT_EQ("Camera B", device.name);
        EXPECT_EQ("virtual-camera:EnumB", device.path);
        EXPECT_EQ("Second test camera", device.description.value_or("<none>"));
      }
    }
  }
  EXPECT_TRUE(VideoInputDevices().empty()) << "unregistering removes the entries";
}

TEST_F(VirtualCameraTest, EntriesThatDoNotBindAreListedButFailToBind) {
  auto rejected = CameraInstance("BadFormat", "Rejected format");
  rejected.format_text = "RGB24 640x480 30";
  auto unregistered = CameraInstance("BadClass", "Unknown class");
  unregistered.clsid = L"{6C1E1B5E-0000-4000-8000-000000000001}";
  TRegisteredCameras cameras({rejected, unregistered});
  const struct {
    const char* name;
    HRESULT bind;
  } cases[] = {{"Rejected format", E_INVALIDARG}, {"Unknown class", REGDB_E_CLASSNOTREG}};
  for (const auto& c : cases) {
    HRESULT hr = S_OK;
    EXPECT_FALSE(BindCamera(c.name, &hr)) << c.name;
    EXPECT_EQ(c.bind, hr) << c.name;
  }
}

TEST_F(VirtualCameraTest, FramesAreThePatternInOrderAtTheFrameRate) {
  const char* formats[] = {"RGB32 320x240 30", "YUY2 640x480 30",  "RGB32 176x144 15",
                           "YUY2 1280x720 60", "NV12 640x480 30",  "NV12 3840x2160 30",
                           "MJPG 640x480 30",  "MJPG 3840x2160 30"};
  for (const char* text : formats) {
    SCOPED_TRACE(text);
    const TVirtualCameraFormat format = *ParseFormat(text);
    TRegisteredCameras cameras({CameraInstance("Frames", "Frames", text)});
    auto camera = BindCamera("Frames");
    ASSERT_TRUE(camera);
    TSampleCollector collector(format);
    TGrabberGraph graph;
    ASSERT_EQ(S_OK, graph.Add(camera.Get(), L"Capture", format.subtype, &collector));
    ASSERT_TRUE(SUCCEEDED(graph.control->Run()));
    ASSERT_TRUE(collector.Wait(6));
    graph.control->Stop();

    auto samples = collector.Samples();
    std::optional<std::uint32_t> previous;
    for (auto& s : samples) {
      if (format.subtype == TPatternFormat::MJPG) {
        EXPECT_LE(JpegDifference(format, s), 2.0) << "frame " << s.counter;
      }
      EXPECT_EQ(0, s.bad_pixels) << "frame " << s.counter;
      ASSERT_TRUE(s.times_set);
      EXPECT_EQ(static_cast<REFERENCE_TIME>(s.counter) * format.FrameDuration(), s.start);
      EXPECT_EQ(s.start + format.FrameDuration(), s.end);
      EXPECT_NE(GetCurrentThreadId(), s.thread) << "delivered on the camera's own thread";
      if (previous) {
        EXPECT_LT(*previous, s.counter);
      }
      previous = s.counter;
    }
  }
}

TEST_F(VirtualCameraTest, AudioInputIsListedAsSuchAndSendsTheSawtoothInTenthsOfASecond) {
  const char* formats[] = {"PCM16 8000 1", "PCM16 44100 2"};
  for (const char* text : formats) {
    SCOPED_TRACE(text);
    const TVirtualCameraFormat format = *ParseFormat(text);
    auto instance = CameraInstance("Mic", "Virtual microphone", text);
    instance.audio_input = true;
    TRegisteredCameras cameras({instance});
    EXPECT_TRUE(VideoInputDevices().empty()) << "listed as an audio input, not as a camera";
    TComPtr<ICreateDevEnum> enumerator;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER,
                                     IID_ICreateDevEnum, enumerator.PutVoid()));
    TComPtr<IEnumMoniker> monikers;
    enumerator->CreateClassEnumerator(CLSID_AudioInputDeviceCategory, monikers.Put(), 0);
    ASSERT_TRUE(monikers);
    TComPtr<IBaseFilter> microphone;
    TComPtr<IMoniker> moniker;
    while (!microphone && monikers->Next(1, moniker.Put(), nullptr) == S_OK) {
      TComPtr<IPropertyBag> bag;
      moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, bag.PutVoid());
      if (bag && ReadBagText(*bag.Get(), L"FriendlyName") == "Virtual microphone") {
        EXPECT_EQ("virtual-camera:Mic", ReadBagText(*bag.Get(), L"WaveInID").value_or(""));
        moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, microphone.PutVoid());
      }
    }
    ASSERT_TRUE(microphone);
    TSampleCollector collector(format);
    TGrabberGraph graph;
    ASSERT_EQ(S_OK, graph.Add(microphone.Get(), L"Capture", format.subtype, &collector));
    ASSERT_TRUE(SUCCEEDED(graph.control->Run()));
    ASSERT_TRUE(collector.Wait(3));
    graph.control->Stop();
    std::uint32_t expected = 0;
    for (const auto& s : collector.Samples()) {
      EXPECT_EQ(0, s.bad_pixels) << "buffer " << s.counter;
      EXPECT_EQ(expected, s.counter) << "buffers in order, none lost";
      EXPECT_EQ(s.start + 1'000'000, s.end);
      expected = s.counter + 1;
    }
  }
}

TEST_F(VirtualCameraTest, StreamingConfigurationAndPinCategoryAnswerTheInstanceFormat) {
  TRegisteredCameras cameras({CameraInstance("Config", "Config", "YUY2 320x240 25")});
  auto camera = BindCamera("Config");
  ASSERT_TRUE(camera);
  TComPtr<IEnumPins> pins;
  ASSERT_EQ(S_OK, camera->EnumPins(pins.Put()));
  TComPtr<IPin> pin;
  ASSERT_EQ(S_OK, pins->Next(1, pin.Put(), nullptr));

  auto properties = pin.As<IKsPropertySet>();
  ASSERT_TRUE(properties);
  GUID category{};
  DWORD returned = 0;
  EXPECT_EQ(S_OK, properties->Get(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, nullptr, 0, &category,
                                  sizeof category, &returned));
  EXPECT_EQ(PIN_CATEGORY_CAPTURE, category);

  auto config = pin.As<IAMStreamConfig>();
  ASSERT_TRUE(config);
  int count = 0, size = 0;
  ASSERT_EQ(S_OK, config->GetNumberOfCapabilities(&count, &size));
  EXPECT_EQ(1, count);
  AM_MEDIA_TYPE* type = nullptr;
  VIDEO_STREAM_CONFIG_CAPS caps{};
  ASSERT_EQ(S_OK, config->GetStreamCaps(0, &type, reinterpret_cast<BYTE*>(&caps)));
  EXPECT_EQ(MEDIASUBTYPE_YUY2, type->subtype);
  const auto* info = reinterpret_cast<const VIDEOINFOHEADER*>(type->pbFormat);
  EXPECT_EQ(320, info->bmiHeader.biWidth);
  EXPECT_EQ(240, info->bmiHeader.biHeight);
  EXPECT_EQ(400000, info->AvgTimePerFrame);
  EXPECT_EQ(400000, caps.MinFrameInterval);
  EXPECT_EQ(S_OK, config->SetFormat(type)) << "its own format is accepted";
  info = nullptr;
  CoTaskMemFree(type->pbFormat);
  CoTaskMemFree(type);
}

TEST_F(VirtualCameraTest, FailingConnectionAndFailingStartAreReported) {
  auto refuses = CameraInstance("Refuses", "Refuses");
  refuses.config.fault = TVirtualCameraFault::FailDelivery;
  refuses.config.fault_code = 0x8007001F;
  auto busy = CameraInstance("Busy", "Busy");
  busy.config.fault = TVirtualCameraFault::FailDelivery;
  auto unconnectable = CameraInstance("NoConnect", "No connection");
  unconnectable.config.fault = TVirtualCameraFault::FailConnect;
  TRegisteredCameras cameras({refuses, busy, unconnectable});

  const struct {
    const char* name;
    HRESULT run;
  } runs[] = {{"Refuses", static_cast<HRESULT>(0x8007001F)},
              {"Busy", static_cast<HRESULT>(0x800705AA)}};
  for (const auto& c : runs) {
    auto camera = BindCamera(c.name);
    ASSERT_TRUE(camera) << c.name;
    TSampleCollector collector(*ParseFormat("RGB32 320x240 30"));
    TGrabberGraph graph;
    ASSERT_EQ(S_OK, graph.Add(camera.Get(), L"Capture", TPatternFormat::RGB32, &collector));
    // The camera's own transition fails with its code ...
    EXPECT_EQ(c.run, camera->Pause()) << c.name;
    camera->Stop();
    // ... and the graph does not claim to run: Windows returns the code from Run; Wine
    // returns the renderers' S_FALSE from Run and the failure from GetState.
    const HRESULT run = graph.control->Run();
    OAFilterState state = State_Stopped;
    EXPECT_TRUE(FAILED(run) || FAILED(graph.control->GetState(0, &state)))
        << c.name << " Run " << std::hex << run;
  }

  auto camera = BindCamera("No connection");
  ASSERT_TRUE(camera);
  TSampleCollector collector(*ParseFormat("RGB32 320x240 30"));
  TGrabberGraph graph;
  EXPECT_TRUE(FAILED(graph.Add(camera.Get(), L"Capture", TPatternFormat::RGB32, &collector)));
}

TEST_F(VirtualCameraTest, FaultsAfterConnectingDeliverNothingOrStopWithAnError) {
  auto breaks = CameraInstance("Breaks", "Breaks");
  breaks.config.fault = TVirtualCameraFault::FailDelivery;
  breaks.config.fault_after_frames = 3;
  auto silent = CameraInstance("Silent", "Silent");
  silent.config.fault = TVirtualCameraFault::NoFrames;
  auto good = CameraInstance("Good", "Good");
  TRegisteredCameras cameras({breaks, silent, good});

  const TVirtualCameraFormat format = *ParseFormat("RGB32 320x240 30");
  TSampleCollector broken(format), quiet(format), healthy(format);
  auto breaks_filter = BindCamera("Breaks");
  auto silent_filter = BindCamera("Silent");
  auto good_filter = BindCamera("Good");
  ASSERT_TRUE(breaks_filter && silent_filter && good_filter);
  TGrabberGraph graph;
  ASSERT_EQ(S_OK, graph.Add(breaks_filter.Get(), L"Breaks", format.subtype, &broken));
  ASSERT_EQ(S_OK, graph.Add(silent_filter.Get(), L"Silent", format.subtype, &quiet));
  ASSERT_EQ(S_OK, graph.Add(good_filter.Get(), L"Good", format.subtype, &healthy));
  ASSERT_TRUE(SUCCEEDED(graph.control->Run()));

  // The broken stream reports its end to the graph after its three frames.
  const auto error = graph.WaitEvent(EC_ERRORABORT);
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(E_FAIL, static_cast<HRESULT>(*error));
  // The healthy camera of the same graph shows that time passed for the silent one too.
  ASSERT_TRUE(healthy.Wait(10));
  graph.control->Stop();

  const auto broken_samples = broken.Samples();
  ASSERT_EQ(3u, broken_samples.size());
  for (std::uint32_t i = 0; i < 3; ++i)
    EXPECT_EQ(i, broken_samples[i].counter);
  EXPECT_TRUE(quiet.Samples().empty());
}

TEST_F(VirtualCameraTest, RepeatedRunAndStopReturnsEveryBufferAndLeavesNoObjectBehind) {
  TRegisteredCameras cameras({CameraInstance("Cycles", "Cycles", "YUY2 320x240 60")});
  const TVirtualCameraFormat format = *ParseFormat("YUY2 320x240 60");
  {
    auto camera = BindCamera("Cycles");
    ASSERT_TRUE(camera);
    TSampleCollector collector(format);
    TGrabberGraph graph;
    ASSERT_EQ(S_OK, graph.Add(camera.Get(), L"Capture", format.subtype, &collector));
    for (int cycle = 1; cycle <= 20; ++cycle) {
      const std::size_t before = collector.Samples().size();
      ASSERT_TRUE(SUCCEEDED(graph.control->Run())) << cycle;
      ASSERT_TRUE(collector.Wait(before + 2)) << cycle;
      graph.control->Stop();
      const auto samples = collector.Samples();
      EXPECT_EQ(0u, samples[before].counter) << "every run starts at frame 0; cycle " << cycle;
      EXPECT_EQ(0, samples[before].start) << cycle;
    }
  }
  EXPECT_EQ(S_OK, testing_support::VirtualCameraCanUnloadNow());
}

}  // namespace
}  // namespace capture
