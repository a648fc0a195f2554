// The Motion JPEG decoder filter between two small pins of the test's: an upstream one, whose
// streaming thread hands the filter pictures back to back, and a downstream one with an
// allocator, which records what arrives. Pictures whose decoding takes very different times
// (noise, and a flat colour of the same size) come out in the order they went in; a picture that
// does not decode is dropped and the ones after it still come in order; a flush drops what is
// queued; Stop returns while pictures are queued and downstream holds on, and the filter starts
// afresh after it.
//
// Threads: the test's main thread makes the pins and the filter, connects them and changes the
// filter's state; a feeder's thread calls the filter's input pin (Receive, EndOfStream), as a
// camera's streaming thread does; the filter's decoding threads call the downstream pin. Each
// fake's `lock_` guards the fields after it.
#include "capture/windows/mjpeg/mjpeg_decoder_filter.h"

#include <dshow.h>
#include <wincodec.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "capture/windows/com/com_ptr.h"
#include "capture/windows/support/registered_cameras.h"
#include "capture/windows/virtual_camera/media_type.h"
#include "capture/windows/virtual_camera/virtual_camera_config.h"

namespace capture {
namespace {

using testing_support::TComApartment;
using windows::TComPtr;
using windows::TMjpegDecoderFilter;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr char kFormat[] = "MJPG 1920x1080 30";
constexpr REFERENCE_TIME kFrame = 333'333;
// A bound against a hang, not a timing the test depends on.
constexpr auto kGuard = std::chrono::seconds(60);
// The flat picture's colour, as blue, green, red.
constexpr std::uint8_t kFlat[3] = {200, 120, 40};

// Ends the test program when a call the test waits for never returns: the threads involved
// cannot be joined, so the test could not finish either.
[[noreturn]] void Hung(const char* what) {
  std::fprintf(stderr, "%s did not return: the test hangs\n", what);
  std::fflush(stderr);
  std::_Exit(1);
}

// The 24-bit BGR rows `bgr` as a JPEG picture of the best quality, encoded with WIC.
std::vector<std::uint8_t> EncodeJpeg(const std::vector<std::uint8_t>& bgr, int width, int height) {
  const auto stride = static_cast<UINT>(width * 3);
  std::vector<std::uint8_t> out(bgr.size() * 2 + 4096);
  TComPtr<IWICImagingFactory> factory;
  TComPtr<IWICStream> stream;
  TComPtr<IWICBitmapEncoder> encoder;
  TComPtr<IWICBitmapFrameEncode> picture;
  TComPtr<IPropertyBag2> options;
  if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                              IID_IWICImagingFactory, factory.PutVoid())) ||
      FAILED(factory->CreateStream(stream.Put())) ||
      FAILED(stream->InitializeFromMemory(out.data(), static_cast<DWORD>(out.size()))) ||
      FAILED(factory->CreateEncoder(GUID_ContainerFormatJpeg, nullptr, encoder.Put())) ||
      FAILED(encoder->Initialize(stream.Get(), WICBitmapEncoderNoCache)) ||
      FAILED(encoder->CreateNewFrame(picture.Put(), options.Put())))
    return {};
  PROPBAG2 option{};
  option.pstrName = const_cast<LPOLESTR>(L"ImageQuality");
  VARIANT quality;
  VariantInit(&quality);
  quality.vt = VT_R4;
  quality.fltVal = 1.0F;
  options->Write(1, &option, &quality);
  WICPixelFormatGUID format = GUID_WICPixelFormat24bppBGR;
  if (FAILED(picture->Initialize(options.Get())) ||
      FAILED(picture->SetSize(static_cast<UINT>(width), static_cast<UINT>(height))) ||
      FAILED(picture->SetPixelFormat(&format)) || format != GUID_WICPixelFormat24bppBGR ||
      FAILED(picture->WritePixels(static_cast<UINT>(height), stride, static_cast<UINT>(bgr.size()),
                                  const_cast<BYTE*>(bgr.data()))) ||
      FAILED(picture->Commit()) || FAILED(encoder->Commit()))
    return {};
  ULARGE_INTEGER end{};
  if (FAILED(stream->Seek(LARGE_INTEGER{}, STREAM_SEEK_CUR, &end)))
    return {};
  out.resize(static_cast<std::size_t>(end.QuadPart));
  return out;
}

std::vector<std::uint8_t> Flat(int width, int height) {
  std::vector<std::uint8_t> bgr(static_cast<std::size_t>(width) * height * 3);
  for (std::size_t i = 0; i < bgr.size(); ++i)
    bgr[i] = kFlat[i % 3];
  return bgr;
}

std::vector<std::uint8_t> Noise(int width, int height) {
  std::vector<std::uint8_t> bgr(static_cast<std::size_t>(width) * height * 3);
  std::uint32_t state = 0x2545F491;
  for (std::uint8_t& byte : bgr) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    byte = static_cast<std::uint8_t>(state >> 24);
  }
  return bgr;
}

// The pictures the tests send, encoded once.
struct TPictures {
  std::vector<std::uint8_t> noise;  // slow to decode: every coefficient coded
  std::vector<std::uint8_t> flat;   // quick: one colour
  std::vector<std::uint8_t> other_size;
  std::vector<std::uint8_t> not_jpeg;
  std::vector<std::uint8_t> garbage_after_start;  // starts as a JPEG does
  std::vector<std::uint8_t> empty;
};

const TPictures& Pictures() {
  static const TPictures pictures = [] {
    TPictures p;
    p.noise = EncodeJpeg(Noise(kWidth, kHeight), kWidth, kHeight);
    p.flat = EncodeJpeg(Flat(kWidth, kHeight), kWidth, kHeight);
    p.other_size = EncodeJpeg(Flat(320, 240), 320, 240);
    p.not_jpeg.assign(4096, 0);
    p.garbage_after_start.resize(4096);
    for (std::size_t i = 0; i < 4096; ++i) {
      p.not_jpeg[i] = static_cast<std::uint8_t>(i * 7 + 1);
      p.garbage_after_start[i] = static_cast<std::uint8_t>(i * 131 + 7);
    }
    p.garbage_after_start[0] = 0xFF;
    p.garbage_after_start[1] = 0xD8;
    return p;
  }();
  return pictures;
}

// COM interfaces have no virtual destructor; objects end through Release.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

// A pin of the test's. The test owns it and keeps it beyond every reference the filter takes,
// so its reference count is not kept.
class TFakePin : public IPin {
 public:
  explicit TFakePin(PIN_DIRECTION direction) : direction_(direction) {}
  TFakePin(const TFakePin&) = delete;
  TFakePin& operator=(const TFakePin&) = delete;
  virtual ~TFakePin() = default;

  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (!out)
      return E_POINTER;
    *out = nullptr;
    if (iid != IID_IUnknown && iid != IID_IPin)
      return E_NOINTERFACE;
    *out = static_cast<IPin*>(this);
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }

  STDMETHODIMP Connect(IPin*, const AM_MEDIA_TYPE*) override { return E_UNEXPECTED; }
  STDMETHODIMP ReceiveConnection(IPin*, const AM_MEDIA_TYPE*) override { return E_UNEXPECTED; }
  STDMETHODIMP Disconnect() override { return S_OK; }
  STDMETHODIMP ConnectedTo(IPin**) override { return E_NOTIMPL; }
  STDMETHODIMP ConnectionMediaType(AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
  STDMETHODIMP QueryPinInfo(PIN_INFO* info) override {
    *info = {};
    info->dir = direction_;
    return S_OK;
  }
  STDMETHODIMP QueryDirection(PIN_DIRECTION* direction) override {
    *direction = direction_;
    return S_OK;
  }
  STDMETHODIMP QueryId(LPWSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP QueryAccept(const AM_MEDIA_TYPE*) override { return S_OK; }
  STDMETHODIMP EnumMediaTypes(IEnumMediaTypes**) override { return E_NOTIMPL; }
  STDMETHODIMP QueryInternalConnections(IPin**, ULONG*) override { return E_NOTIMPL; }
  STDMETHODIMP EndOfStream() override { return E_UNEXPECTED; }
  STDMETHODIMP BeginFlush() override { return E_UNEXPECTED; }
  STDMETHODIMP EndFlush() override { return E_UNEXPECTED; }
  STDMETHODIMP NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) override { return S_OK; }

 private:
  const PIN_DIRECTION direction_;
};

// The downstream pin, as a renderer's: it offers an allocator of the system's and records each
// picture that arrives, by its start time (the picture's number) and whether it shows the flat
// colour. It takes each picture at once, or waits in Receive until it is flushed or stopped,
// or keeps every buffer it is given (as a renderer keeps the frames it shows).
class TDownstreamPin final : public TFakePin, public IMemInputPin {
 public:
  enum class TMode { kTake, kWait, kHold };

  TDownstreamPin() : TFakePin(PINDIR_INPUT) {
    CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_IMemAllocator,
                     allocator_.PutVoid());
  }

  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (out && iid == IID_IMemInputPin) {
      *out = static_cast<IMemInputPin*>(this);
      return S_OK;
    }
    return TFakePin::QueryInterface(iid, out);
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }

  STDMETHODIMP ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) override {
    return connector && type && type->subtype == MEDIASUBTYPE_RGB32 ? S_OK
                                                                    : VFW_E_TYPE_NOT_ACCEPTED;
  }
  STDMETHODIMP BeginFlush() override {
    std::lock_guard lock(lock_);
    flushing_ = true;
    ++flushes_;
    held_.clear();
    changed_.notify_all();
    return S_OK;
  }
  STDMETHODIMP EndFlush() override {
    std::lock_guard lock(lock_);
    flushing_ = false;
    return S_OK;
  }
  STDMETHODIMP EndOfStream() override {
    std::lock_guard lock(lock_);
    ended_ = true;
    arrived_before_end_ = arrivals_.size();
    changed_.notify_all();
    return S_OK;
  }

  STDMETHODIMP GetAllocator(IMemAllocator** allocator) override {
    *allocator = allocator_.Copy();
    return *allocator ? S_OK : VFW_E_NO_ALLOCATOR;
  }
  STDMETHODIMP NotifyAllocator(IMemAllocator*, BOOL) override { return S_OK; }
  STDMETHODIMP GetAllocatorRequirements(ALLOCATOR_PROPERTIES*) override { return E_NOTIMPL; }
  STDMETHODIMP Receive(IMediaSample* sample) override {
    REFERENCE_TIME start = -1, end = -1;
    if (FAILED(sample->GetTime(&start, &end)))
      start = -1;
    const std::string seen =
        std::to_string(start < 0 ? -1 : start / kFrame) + (ShowsFlat(*sample) ? " flat" : " noise");
    std::unique_lock lock(lock_);
    if (flushing_ || stopped_) {
      late_.push_back(seen + (flushing_ ? " while flushing" : " while stopped"));
      return flushing_ ? S_FALSE : VFW_E_WRONG_STATE;
    }
    arrivals_.push_back(seen);
    if (mode_ == TMode::kHold)
      held_.emplace_back(sample);
    changed_.notify_all();
    if (mode_ == TMode::kWait) {
      changed_.wait(lock, [&] { return flushing_ || stopped_; });
      return flushing_ ? S_FALSE : VFW_E_WRONG_STATE;
    }
    return S_OK;
  }
  STDMETHODIMP ReceiveMultiple(IMediaSample** samples, long count, long* processed) override {
    *processed = 0;
    HRESULT hr = S_OK;
    while (*processed < count && hr == S_OK)
      hr = Receive(samples[(*processed)++]);
    return hr;
  }
  STDMETHODIMP ReceiveCanBlock() override { return S_OK; }

  // Test thread. Stopped, it refuses pictures and lets a waiting Receive return, as a
  // renderer does, which the graph stops before the filters upstream of it; it keeps the
  // buffers it holds until Release.
  void Start(TMode mode) {
    std::lock_guard lock(lock_);
    mode_ = mode;
    stopped_ = false;
    ended_ = false;
    arrivals_.clear();
    late_.clear();
  }
  void SetMode(TMode mode) {
    std::lock_guard lock(lock_);
    mode_ = mode;
  }
  void Stop() {
    std::lock_guard lock(lock_);
    stopped_ = true;
    changed_.notify_all();
  }
  void ReleaseBuffers() {
    std::lock_guard lock(lock_);
    held_.clear();
  }
  // False when it has not come to pass within the guard.
  bool WaitArrivals(std::size_t count) {
    std::unique_lock lock(lock_);
    return changed_.wait_for(lock, kGuard, [&] { return arrivals_.size() >= count; });
  }
  bool WaitEnd() {
    std::unique_lock lock(lock_);
    return changed_.wait_for(lock, kGuard, [&] { return ended_; });
  }
  std::vector<std::string> Arrivals() {
    std::lock_guard lock(lock_);
    return arrivals_;
  }
  // Pictures sent while flushing or stopped.
  std::vector<std::string> Late() {
    std::lock_guard lock(lock_);
    return late_;
  }
  std::size_t ArrivedBeforeEnd() {
    std::lock_guard lock(lock_);
    return arrived_before_end_;
  }
  int Flushes() {
    std::lock_guard lock(lock_);
    return flushes_;
  }

 private:
  // RGB32 rows: a few pixels across the picture all of the flat colour (JPEG's error allowed).
  static bool ShowsFlat(IMediaSample& sample) {
    BYTE* data = nullptr;
    const long length = sample.GetActualDataLength();
    if (FAILED(sample.GetPointer(&data)) || length < kWidth * kHeight * 4)
      return false;
    for (long pixel = 0; pixel < kWidth * kHeight; pixel += kWidth * kHeight / 61) {
      for (int c = 0; c < 3; ++c) {
        if (std::abs(data[pixel * 4 + c] - kFlat[c]) > 8)
          return false;
      }
    }
    return true;
  }

  TComPtr<IMemAllocator> allocator_;  // made with the pin, constant after it
  std::mutex lock_;
  std::condition_variable changed_;
  TMode mode_ = TMode::kTake;
  bool flushing_ = false;
  bool stopped_ = false;
  bool ended_ = false;
  int flushes_ = 0;
  std::size_t arrived_before_end_ = 0;
  std::vector<std::string> arrivals_;  // "NUMBER flat" or "NUMBER noise"
  std::vector<std::string> late_;
  std::vector<TComPtr<IMediaSample>> held_;
};

#pragma GCC diagnostic pop

// An upstream streaming thread: sends `pictures` to the filter's input pin one after the other,
// each as soon as the previous Receive returned, numbered from `first` in the samples' times;
// then the end of the stream when asked. Made and joined on the test's thread.
class TFeeder {
 public:
  TFeeder(IPin& input, std::vector<const std::vector<std::uint8_t>*> pictures, int first, bool end)
      : input_(&input), pictures_(std::move(pictures)) {
    thread_ = std::thread([this, first, end] { Run(first, end); });
  }
  TFeeder(const TFeeder&) = delete;
  TFeeder& operator=(const TFeeder&) = delete;
  ~TFeeder() { Join(); }

  // False when fewer Receive calls than `count` returned within the guard.
  bool WaitReturned(std::size_t count) {
    std::unique_lock lock(lock_);
    return changed_.wait_for(lock, kGuard, [&] { return results_.size() >= count; });
  }
  void Join() {
    if (!thread_.joinable())
      return;
    {
      std::unique_lock lock(lock_);
      if (!changed_.wait_for(lock, kGuard, [&] { return finished_; }))
        Hung("The input pin's Receive");
    }
    thread_.join();
  }
  // Each Receive's answer, in order.
  std::vector<HRESULT> Results() {
    std::lock_guard lock(lock_);
    return results_;
  }

 private:
  void Run(int first, bool end) {
    const bool com = SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    {
      TComPtr<IMemAllocator> allocator;
      auto receiver = TComPtr<IPin>(input_).As<IMemInputPin>();
      std::size_t largest = 1;
      for (const auto* picture : pictures_)
        largest = std::max(largest, picture->size());
      ALLOCATOR_PROPERTIES wanted{1, static_cast<long>(largest), 1, 0}, actual{};
      const bool ready =
          receiver &&
          SUCCEEDED(CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER,
                                     IID_IMemAllocator, allocator.PutVoid())) &&
          SUCCEEDED(allocator->SetProperties(&wanted, &actual)) && SUCCEEDED(allocator->Commit());
      for (std::size_t i = 0; ready && i < pictures_.size(); ++i) {
        TComPtr<IMediaSample> sample;
        BYTE* data = nullptr;
        HRESULT hr = allocator->GetBuffer(sample.Put(), nullptr, nullptr, 0);
        if (SUCCEEDED(hr))
          hr = sample->GetPointer(&data);
        if (SUCCEEDED(hr)) {
          std::copy(pictures_[i]->begin(), pictures_[i]->end(), data);
          sample->SetActualDataLength(static_cast<long>(pictures_[i]->size()));
          REFERENCE_TIME start = (first + static_cast<int>(i)) * kFrame, stop = start + kFrame;
          sample->SetTime(&start, &stop);
          hr = receiver->Receive(sample.Get());
        }
        std::lock_guard lock(lock_);
        results_.push_back(hr);
        changed_.notify_all();
      }
      if (!ready) {
        std::lock_guard lock(lock_);
        results_.push_back(E_FAIL);
      }
      if (end)
        input_->EndOfStream();
      if (allocator)
        allocator->Decommit();
    }
    if (com)
      CoUninitialize();
    std::lock_guard lock(lock_);
    finished_ = true;
    changed_.notify_all();
  }

  IPin* input_;  // the filter's; the test holds it beyond the thread
  const std::vector<const std::vector<std::uint8_t>*> pictures_;
  std::thread thread_;
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<HRESULT> results_;
  bool finished_ = false;
};

// The filter connected between an upstream pin that sends 1920x1080 MJPG and the downstream
// pin, and running.
class TRig {
 public:
  TRig() : decoder_(new TMjpegDecoderFilter) {
    filter_ = TComPtr<IBaseFilter>::Attach(decoder_);
    filter_->FindPin(L"In", input_.Put());
    filter_->FindPin(L"Out", output_.Put());
  }
  TRig(const TRig&) = delete;
  TRig& operator=(const TRig&) = delete;
  // As the graph stops: the renderer first, then the filter, then the source.
  ~TRig() {
    downstream_.Stop();
    StopFilter();
    feeders_.clear();
    downstream_.ReleaseBuffers();
  }

  // Connects both pins and runs the filter; false (with the test failed) when that fails.
  bool Start(TDownstreamPin::TMode mode) {
    const virtual_camera::TMediaType type =
        virtual_camera::MediaTypeFor(*virtual_camera::ParseFormat(kFormat));
    EXPECT_TRUE(input_ && output_);
    if (!input_ || !output_)
      return false;
    EXPECT_EQ(S_OK, input_->ReceiveConnection(&upstream_, &type.Get()));
    EXPECT_EQ(S_OK, output_->Connect(&downstream_, nullptr));
    return Restart(mode);
  }
  bool Restart(TDownstreamPin::TMode mode) {
    downstream_.Start(mode);
    const HRESULT hr = filter_->Run(0);
    EXPECT_EQ(S_OK, hr);
    return hr == S_OK;
  }
  // Stop on a thread of its own: the test program ends when it does not return.
  HRESULT StopFilter() {
    std::promise<HRESULT> stopped;
    std::future<HRESULT> result = stopped.get_future();
    std::thread stopper([&] { stopped.set_value(filter_->Stop()); });
    if (result.wait_for(kGuard) != std::future_status::ready)
      Hung("The filter's Stop");
    stopper.join();
    return result.get();
  }
  TFeeder& Feed(std::vector<const std::vector<std::uint8_t>*> pictures, int first, bool end) {
    feeders_.push_back(std::make_unique<TFeeder>(*input_.Get(), std::move(pictures), first, end));
    return *feeders_.back();
  }

  TDownstreamPin& Downstream() { return downstream_; }
  IPin& Input() { return *input_.Get(); }
  TMjpegDecoderFilter& Decoder() { return *decoder_; }

 private:
  // The fakes outlive the filter, whose pins hold them.
  TFakePin upstream_{PINDIR_OUTPUT};
  TDownstreamPin downstream_;
  TMjpegDecoderFilter* decoder_;  // not owning: filter_ holds it
  TComPtr<IBaseFilter> filter_;
  TComPtr<IPin> input_;
  TComPtr<IPin> output_;
  std::vector<std::unique_ptr<TFeeder>> feeders_;  // joined before the filter goes
};

// "N noise" or "N flat" for pictures numbered from `first`: what the downstream pin records.
std::vector<std::string> Expected(int first, const std::vector<bool>& flat) {
  std::vector<std::string> expected;
  for (std::size_t i = 0; i < flat.size(); ++i)
    expected.push_back(std::to_string(first + static_cast<int>(i)) +
                       (flat[i] ? " flat" : " noise"));
  return expected;
}

class MjpegDecoderFilterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const TPictures& p = Pictures();
    ASSERT_FALSE(p.noise.empty());
    ASSERT_FALSE(p.flat.empty());
    ASSERT_FALSE(p.other_size.empty());
    // The order test needs decoding times far apart: a noise picture codes every coefficient.
    ASSERT_GT(p.noise.size(), p.flat.size() * 10);
  }

  TComApartment com_;
};

TEST_F(MjpegDecoderFilterTest, PicturesArriveInTheOrderTheyCameThoughTheirDecodingTimesDiffer) {
  // Noise, then flat, alternately, back to back: the filter's two threads decode a noise picture
  // and the flat one after it at once, and the flat one is done long before.
  constexpr int kPictures = 40;
  const TPictures& p = Pictures();
  std::vector<const std::vector<std::uint8_t>*> pictures;
  std::vector<bool> flat;
  for (int i = 0; i < kPictures; ++i) {
    pictures.push_back(i % 2 ? &p.flat : &p.noise);
    flat.push_back(i % 2 == 1);
  }
  TRig rig;
  ASSERT_TRUE(rig.Start(TDownstreamPin::TMode::kTake));
  TFeeder& feeder = rig.Feed(pictures, 0, true);
  ASSERT_TRUE(rig.Downstream().WaitEnd());
  feeder.Join();
  EXPECT_EQ(std::vector<HRESULT>(kPictures, S_OK), feeder.Results());
  EXPECT_EQ(Expected(0, flat), rig.Downstream().Arrivals());
  EXPECT_EQ(std::size_t{kPictures}, rig.Downstream().ArrivedBeforeEnd()) << "the end came early";
  EXPECT_EQ(std::uint64_t{kPictures}, rig.Decoder().Decoded());
  EXPECT_EQ(0U, rig.Decoder().Dropped());
}

TEST_F(MjpegDecoderFilterTest, APictureThatDoesNotDecodeIsDroppedAndTheOnesAfterItComeInOrder) {
  const TPictures& p = Pictures();
  const struct {
    const char* name;
    const std::vector<std::uint8_t>* picture;
  } bad[] = {
      {"not a JPEG", &p.not_jpeg},
      {"garbage after a JPEG's start marker", &p.garbage_after_start},
      {"a JPEG of another size", &p.other_size},
      {"an empty sample", &p.empty},
  };
  // Each bad picture between a noise picture, which is still being decoded when it fails, and a
  // flat one.
  std::vector<const std::vector<std::uint8_t>*> pictures;
  std::vector<std::string> expected;
  for (const auto& b : bad) {
    expected.push_back(std::to_string(pictures.size()) + " noise");
    pictures.push_back(&p.noise);
    pictures.push_back(b.picture);
    expected.push_back(std::to_string(pictures.size()) + " flat");
    pictures.push_back(&p.flat);
  }
  TRig rig;
  ASSERT_TRUE(rig.Start(TDownstreamPin::TMode::kTake));
  TFeeder& feeder = rig.Feed(pictures, 0, true);
  ASSERT_TRUE(rig.Downstream().WaitEnd());
  feeder.Join();
  EXPECT_EQ(std::vector<HRESULT>(pictures.size(), S_OK), feeder.Results())
      << "a bad picture is no failure of the stream";
  EXPECT_EQ(expected, rig.Downstream().Arrivals());
  EXPECT_EQ(std::uint64_t{std::size(bad)}, rig.Decoder().Dropped());
  EXPECT_EQ(expected.size(), rig.Decoder().Decoded());
}

// Ways downstream holds the filter up while pictures are queued in it.
struct THeldUp {
  const char* name;
  TDownstreamPin::TMode mode;
  std::size_t arrive;    // pictures downstream takes first
  std::size_t accepted;  // pictures the filter has taken by then; the next waits in Receive
};
const THeldUp kHeldUp[] = {
    // The allocator's three buffers all held: both decoding threads wait for one.
    {"downstream keeps every buffer", TDownstreamPin::TMode::kHold, 3, 5},
    // One thread in downstream's Receive, the other with the next picture waiting for its turn.
    {"downstream's Receive waits", TDownstreamPin::TMode::kWait, 1, 2},
};

// Starts the filter and feeds it noise pictures (slow to decode once a thread may go on) until
// it is held up; null (with the test failed) when it does not come to that.
TFeeder* FeedUntilHeldUp(TRig& rig, const THeldUp& held) {
  const std::vector<const std::vector<std::uint8_t>*> pictures(held.accepted + 1,
                                                               &Pictures().noise);
  if (!rig.Start(held.mode))
    return nullptr;
  TFeeder& feeder = rig.Feed(pictures, 0, false);
  const bool arrived = rig.Downstream().WaitArrivals(held.arrive);
  const bool accepted = feeder.WaitReturned(held.accepted);
  EXPECT_TRUE(arrived && accepted);
  return arrived && accepted ? &feeder : nullptr;
}

TEST_F(MjpegDecoderFilterTest, AFlushDropsThePicturesQueuedAndTheStreamGoesOnAfterIt) {
  const TPictures& p = Pictures();
  for (const THeldUp& held : kHeldUp) {
    SCOPED_TRACE(held.name);
    TRig rig;
    TFeeder* before = FeedUntilHeldUp(rig, held);
    ASSERT_TRUE(before);
    // Downstream lets go of its buffers and its Receive, as a renderer does when flushed; the
    // upstream thread stops sending before the flush ends.
    EXPECT_EQ(S_OK, rig.Input().BeginFlush());
    before->Join();
    EXPECT_EQ(S_OK, rig.Input().EndFlush());
    std::vector<HRESULT> refused(held.accepted, S_OK);
    refused.push_back(S_FALSE);
    EXPECT_EQ(refused, before->Results());
    EXPECT_EQ(1, rig.Downstream().Flushes());

    rig.Downstream().SetMode(TDownstreamPin::TMode::kTake);
    const int first = static_cast<int>(held.accepted) + 1;
    TFeeder& after = rig.Feed({&p.flat, &p.noise, &p.flat}, first, true);
    ASSERT_TRUE(rig.Downstream().WaitEnd());
    after.Join();
    EXPECT_EQ(std::vector<HRESULT>(3, S_OK), after.Results());
    std::vector<std::string> expected = Expected(0, std::vector<bool>(held.arrive, false));
    for (const std::string& picture : Expected(first, {true, false, true}))
      expected.push_back(picture);
    EXPECT_EQ(expected, rig.Downstream().Arrivals());
    EXPECT_EQ(std::vector<std::string>{}, rig.Downstream().Late()) << "sent while flushing";
  }
}

TEST_F(MjpegDecoderFilterTest,
       StopReturnsWithPicturesQueuedAndDownstreamHoldingOnAndTheFilterStartsAfresh) {
  const TPictures& p = Pictures();
  for (const THeldUp& held : kHeldUp) {
    SCOPED_TRACE(held.name);
    TRig rig;
    TFeeder* feeder = FeedUntilHeldUp(rig, held);
    ASSERT_TRUE(feeder);
    // The graph stops the renderer first; it keeps the buffers it holds.
    rig.Downstream().Stop();
    EXPECT_EQ(S_OK, rig.StopFilter());
    feeder->Join();
    const std::vector<HRESULT> results = feeder->Results();
    ASSERT_EQ(held.accepted + 1, results.size());
    EXPECT_TRUE(FAILED(results.back())) << "a picture taken after the stop";
    EXPECT_EQ(Expected(0, std::vector<bool>(held.arrive, false)), rig.Downstream().Arrivals());
    rig.Downstream().ReleaseBuffers();

    // Started again, the filter sends every picture in order: a failure downstream answered
    // while it stopped (VFW_E_WRONG_STATE, in the second case) does not refuse the new stream.
    ASSERT_TRUE(rig.Restart(TDownstreamPin::TMode::kTake));
    TFeeder& again = rig.Feed({&p.noise, &p.flat, &p.noise}, 100, true);
    ASSERT_TRUE(rig.Downstream().WaitEnd());
    again.Join();
    EXPECT_EQ(std::vector<HRESULT>(3, S_OK), again.Results());
    EXPECT_EQ(Expected(100, {false, true, false}), rig.Downstream().Arrivals());
  }
}

}  // namespace
}  // namespace capture
