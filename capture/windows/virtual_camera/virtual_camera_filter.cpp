#include "capture/windows/virtual_camera/virtual_camera_filter.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cwchar>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "capture/windows/virtual_camera/enumerators.h"
#include "capture/windows/virtual_camera/jpeg_pattern_writer.h"
#include "capture/windows/virtual_camera/pattern_writer.h"

namespace capture::virtual_camera {

// {231D0682-8BBD-49D0-AF37-259046A3C4F9}
const CLSID CLSID_VirtualCamera = {
    0x231d0682, 0x8bbd, 0x49d0, {0xaf, 0x37, 0x25, 0x90, 0x46, 0xa3, 0xc4, 0xf9}};

namespace {

constexpr wchar_t kPinName[] = L"Capture";
constexpr long kBufferCount = 3;

std::int64_t SteadyNow100ns() {
  using namespace std::chrono;
  return duration_cast<duration<std::int64_t, std::ratio<1, 10'000'000>>>(
             steady_clock::now().time_since_epoch())
      .count();
}

// A text value of the bag; nothing when the bag lacks it or holds no text.
std::optional<std::string> ReadText(IPropertyBag& bag, const wchar_t* name) {
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_BSTR;
  std::optional<std::string> text;
  if (SUCCEEDED(bag.Read(name, &value, nullptr)) && value.vt == VT_BSTR && value.bstrVal) {
    std::string narrow;
    for (const wchar_t* c = value.bstrVal; *c; ++c)
      narrow.push_back(*c < 0x80 ? static_cast<char>(*c) : '?');
    text = std::move(narrow);
  }
  VariantClear(&value);
  return text;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Pin

TVirtualCameraPin::TVirtualCameraPin(TVirtualCameraFilter& filter)
    : TSinglePin(filter, PINDIR_OUTPUT, kPinName), camera_(filter) {}

TVirtualCameraPin::~TVirtualCameraPin() {
  Inactive();
}

STDMETHODIMP TVirtualCameraPin::QueryInterface(REFIID iid, void** out) {
  if (!out)
    return E_POINTER;
  *out = nullptr;
  if (OfferPin(iid, out) || Offer<IKsPropertySet>(iid, this, out) ||
      Offer<IAMStreamConfig>(iid, this, out))
    return S_OK;
  return E_NOINTERFACE;
}

STDMETHODIMP TVirtualCameraPin::Connect(IPin* receive_pin, const AM_MEDIA_TYPE* type) {
  if (!receive_pin)
    return E_POINTER;
  std::lock_guard lock(camera_.lock_);
  if (connected_)
    return VFW_E_ALREADY_CONNECTED;
  if (camera_.state_ != State_Stopped)
    return VFW_E_NOT_STOPPED;
  const TVirtualCameraFormat& format = camera_.config_.format;
  if (camera_.config_.fault == TVirtualCameraFault::FailConnect)
    return VFW_E_NO_ACCEPTABLE_TYPES;
  if (type && !MatchesFormat(*type, format))
    return VFW_E_NO_ACCEPTABLE_TYPES;
  TMediaType ours = MediaTypeFor(format);
  if (receive_pin->ReceiveConnection(this, &ours.Get()) != S_OK)
    return VFW_E_NO_ACCEPTABLE_TYPES;
  auto input = windows::TComPtr<IPin>(receive_pin).As<IMemInputPin>();
  HRESULT hr = input ? DecideAllocator(*input.Get()) : E_NOINTERFACE;
  if (FAILED(hr)) {
    receive_pin->Disconnect();
    allocator_.Reset();
    return hr;
  }
  connected_ = windows::TComPtr<IPin>(receive_pin);
  input_ = std::move(input);
  type_ = std::move(ours);
  return S_OK;
}

HRESULT TVirtualCameraPin::DecideAllocator(IMemInputPin& input) {
  long granted = 0;
  return DecideOutputAllocator(input, kBufferCount, camera_.config_.format.ImageSize(), allocator_,
                               granted);
}

void TVirtualCameraPin::Disconnected() {
  if (allocator_)
    allocator_->Decommit();
  allocator_.Reset();
  input_.Reset();
}

STDMETHODIMP TVirtualCameraPin::QueryAccept(const AM_MEDIA_TYPE* type) {
  if (!type)
    return E_POINTER;
  std::lock_guard lock(camera_.lock_);
  const bool complete =
      type->majortype != GUID_NULL && type->subtype != GUID_NULL && type->formattype != GUID_NULL;
  return complete && MatchesFormat(*type, camera_.config_.format) ? S_OK : S_FALSE;
}

STDMETHODIMP TVirtualCameraPin::EnumMediaTypes(IEnumMediaTypes** types) {
  if (!types)
    return E_POINTER;
  std::lock_guard lock(camera_.lock_);
  std::vector<TMediaType> list;
  list.push_back(MediaTypeFor(camera_.config_.format));
  *types = new (std::nothrow) TEnumMediaTypes(std::move(list));
  return *types ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP TVirtualCameraPin::Set(REFGUID, DWORD, void*, DWORD, void*, DWORD) {
  return E_NOTIMPL;
}

STDMETHODIMP TVirtualCameraPin::Get(REFGUID set, DWORD id, void*, DWORD, void* data,
                                    DWORD data_size, DWORD* returned) {
  if (set != AMPROPSETID_Pin)
    return E_PROP_SET_UNSUPPORTED;
  if (id != AMPROPERTY_PIN_CATEGORY)
    return E_PROP_ID_UNSUPPORTED;
  if (returned)
    *returned = sizeof(GUID);
  if (!data)
    return returned ? S_OK : E_POINTER;
  if (data_size < sizeof(GUID))
    return E_UNEXPECTED;
  *static_cast<GUID*>(data) = PIN_CATEGORY_CAPTURE;
  return S_OK;
}

STDMETHODIMP TVirtualCameraPin::QuerySupported(REFGUID set, DWORD id, DWORD* support) {
  if (set != AMPROPSETID_Pin)
    return E_PROP_SET_UNSUPPORTED;
  if (id != AMPROPERTY_PIN_CATEGORY)
    return E_PROP_ID_UNSUPPORTED;
  if (support)
    *support = KSPROPERTY_SUPPORT_GET;
  return S_OK;
}

STDMETHODIMP TVirtualCameraPin::SetFormat(AM_MEDIA_TYPE* type) {
  std::lock_guard lock(camera_.lock_);
  const std::vector<TVirtualCameraFormat> offered = camera_.Offered();
  const TVirtualCameraFormat* chosen = &offered.front();  // null: back to the default
  if (type) {
    chosen = nullptr;
    for (const TVirtualCameraFormat& format : offered) {
      if (MatchesFormat(*type, format))
        chosen = &format;
    }
    if (!chosen)
      return VFW_E_INVALIDMEDIATYPE;
  }
  if (*chosen == camera_.config_.format)
    return S_OK;
  if (connected_ || camera_.state_ != State_Stopped)
    return VFW_E_WRONG_STATE;
  camera_.config_.format = *chosen;
  return S_OK;
}

STDMETHODIMP TVirtualCameraPin::GetFormat(AM_MEDIA_TYPE** type) {
  if (!type)
    return E_POINTER;
  std::lock_guard lock(camera_.lock_);
  *type = NewMediaTypeCopy(MediaTypeFor(camera_.config_.format).Get());
  return *type ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP TVirtualCameraPin::GetNumberOfCapabilities(int* count, int* size) {
  if (!count || !size)
    return E_POINTER;
  std::lock_guard lock(camera_.lock_);
  *count = static_cast<int>(camera_.Offered().size());
  *size = camera_.config_.format.IsAudio() ? sizeof(AUDIO_STREAM_CONFIG_CAPS)
                                           : sizeof(VIDEO_STREAM_CONFIG_CAPS);
  return S_OK;
}

STDMETHODIMP TVirtualCameraPin::GetStreamCaps(int index, AM_MEDIA_TYPE** type, BYTE* caps) {
  if (!type || !caps)
    return E_POINTER;
  if (index < 0)
    return E_INVALIDARG;
  std::lock_guard lock(camera_.lock_);
  const std::vector<TVirtualCameraFormat> offered = camera_.Offered();
  if (index >= static_cast<int>(offered.size()))
    return S_FALSE;
  const TVirtualCameraFormat format = offered[static_cast<std::size_t>(index)];
  *type = NewMediaTypeCopy(MediaTypeFor(format).Get());
  if (!*type)
    return E_OUTOFMEMORY;
  if (format.IsAudio()) {
    AUDIO_STREAM_CONFIG_CAPS a{};
    a.guid = MEDIATYPE_Audio;
    a.MinimumChannels = a.MaximumChannels = static_cast<ULONG>(format.channels);
    a.ChannelsGranularity = 1;
    a.MinimumBitsPerSample = a.MaximumBitsPerSample = 16;
    a.BitsPerSampleGranularity = 16;
    a.MinimumSampleFrequency = a.MaximumSampleFrequency =
        static_cast<ULONG>(format.samples_per_second);
    a.SampleFrequencyGranularity = 1;
    std::memcpy(caps, &a, sizeof a);
    return S_OK;
  }
  VIDEO_STREAM_CONFIG_CAPS c{};
  c.guid = FORMAT_VideoInfo;
  const SIZE size{format.width, format.height};
  c.InputSize = c.MinCroppingSize = c.MaxCroppingSize = size;
  c.MinOutputSize = c.MaxOutputSize = size;
  c.CropGranularityX = c.CropGranularityY = 1;
  c.CropAlignX = c.CropAlignY = 1;
  c.OutputGranularityX = c.OutputGranularityY = 1;
  c.MinFrameInterval = c.MaxFrameInterval = format.FrameDuration();
  c.MinBitsPerSecond = c.MaxBitsPerSecond = static_cast<LONG>(std::min<std::int64_t>(
      0x7FFFFFFF, static_cast<std::int64_t>(format.ImageSize()) * 8 * format.frames_per_second));
  std::memcpy(caps, &c, sizeof c);
  return S_OK;
}

HRESULT TVirtualCameraPin::Active() {
  if (!connected_ || thread_.joinable())
    return S_OK;
  HRESULT hr = allocator_->Commit();
  if (FAILED(hr))
    return hr;
  stream_config_ = camera_.config_;
  stream_clock_ = camera_.clock_;
  stream_events_ = camera_.events_;
  {
    std::lock_guard lock(stream_lock_);
    stop_ = false;
    running_ = false;
    delivered_ = 0;
  }
  thread_ = std::thread([this] { Stream(); });
  return S_OK;
}

void TVirtualCameraPin::Run(REFERENCE_TIME start_time) {
  {
    std::lock_guard lock(stream_lock_);
    start_time_ = start_time;
    steady_start_ = SteadyNow100ns();
    running_ = true;
  }
  stream_changed_.notify_all();
}

void TVirtualCameraPin::Pause() {
  {
    std::lock_guard lock(stream_lock_);
    running_ = false;
  }
  stream_changed_.notify_all();
}

void TVirtualCameraPin::Inactive() {
  if (!thread_.joinable())
    return;
  {
    std::lock_guard lock(stream_lock_);
    stop_ = true;
    running_ = false;
  }
  stream_changed_.notify_all();
  // Wakes a GetBuffer that waits for a free sample; samples still held downstream return to
  // the allocator as they are released.
  allocator_->Decommit();
  thread_.join();
  stream_clock_.Reset();
  stream_events_ = nullptr;
}

ULONG TVirtualCameraPin::Delivered() {
  std::lock_guard lock(stream_lock_);
  return delivered_;
}

bool TVirtualCameraPin::WaitDelivered(ULONG samples, DWORD timeout_ms) {
  std::unique_lock lock(stream_lock_);
  return stream_changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                                  [&] { return delivered_ >= samples; });
}

REFERENCE_TIME TVirtualCameraPin::StreamTime() {
  if (stream_clock_) {
    REFERENCE_TIME now = 0;
    if (SUCCEEDED(stream_clock_->GetTime(&now)))
      return now - start_time_;
  }
  return SteadyNow100ns() - steady_start_;
}

bool TVirtualCameraPin::WaitUntil(REFERENCE_TIME when, std::unique_lock<std::mutex>& lock) {
  while (!stop_ && running_) {
    const REFERENCE_TIME now = StreamTime();
    if (now >= when)
      return true;
    stream_changed_.wait_for(lock, std::chrono::microseconds((when - now + 9) / 10));
  }
  return false;
}

void TVirtualCameraPin::Stream() {
  const TVirtualCameraFormat& format = stream_config_.format;
  const REFERENCE_TIME duration = format.FrameDuration();
  const bool fails_later = stream_config_.fault == TVirtualCameraFault::FailDelivery;
  const bool corrupts = stream_config_.fault == TVirtualCameraFault::CorruptFrames;
  bool delivering = stream_config_.fault != TVirtualCameraFault::NoFrames;
  std::uint32_t frame = 0;
  std::optional<TJpegPatternWriter> jpeg;
  if (format.subtype == TPatternFormat::MJPG)
    jpeg.emplace(format);

  std::unique_lock lock(stream_lock_);
  while (!stop_) {
    if (!running_ || !delivering) {
      // Paused, or nothing more to send: wait for a change of state.
      stream_changed_.wait(lock);
      continue;
    }
    REFERENCE_TIME when = static_cast<REFERENCE_TIME>(frame) * duration;
    if (!WaitUntil(when, lock))
      continue;
    // A camera captures in real time: frames it could not deliver in time are gone, except the
    // first of a run, which is frame 0 whenever it comes. (An audio input buffers: it delivers
    // every sample, late or not.)
    const REFERENCE_TIME now = StreamTime();
    if (!format.IsAudio() && frame > 0 && now - when >= duration) {
      frame = static_cast<std::uint32_t>(now / duration);
      when = static_cast<REFERENCE_TIME>(frame) * duration;
    }
    lock.unlock();

    IMediaSample* sample = nullptr;
    HRESULT hr = allocator_->GetBuffer(&sample, nullptr, nullptr, 0);
    if (SUCCEEDED(hr)) {
      BYTE* data = nullptr;
      long length = format.ImageSize();
      if (SUCCEEDED(sample->GetPointer(&data)) && sample->GetSize() >= format.ImageSize()) {
        if (jpeg) {
          length = jpeg->Write(frame, data, sample->GetSize());
          if (length > 0 && corrupts &&
              static_cast<int>(frame) >= stream_config_.fault_after_frames && (frame & 1u) != 0)
            data[1] = 0;  // FF 00 instead of the start-of-image marker FF D8
        } else {
          WritePatternFrame(format, frame, data);
        }
      } else {
        length = 0;
      }
      if (length > 0) {
        sample->SetActualDataLength(length);
        REFERENCE_TIME start = when, end = when + duration;
        sample->SetTime(&start, &end);
        sample->SetSyncPoint(TRUE);
        sample->SetDiscontinuity(frame == 0);
        if (fails_later && static_cast<int>(frame) >= stream_config_.fault_after_frames)
          hr = E_FAIL;
        else
          hr = input_->Receive(sample);
      } else {
        hr = E_UNEXPECTED;
      }
      sample->Release();
    }
    lock.lock();
    if (stop_)
      break;
    if (hr == S_OK) {
      ++delivered_;
      stream_changed_.notify_all();
    } else {
      // Downstream refused (S_FALSE: it wants no more) or delivery failed: the stream ends
      // here, and a failure is reported to the graph as a capture device does.
      delivering = false;
      if (FAILED(hr) && hr != VFW_E_NOT_COMMITTED && stream_events_)
        stream_events_->Notify(EC_ERRORABORT, hr, 0);
    }
    ++frame;
  }
}

// ---------------------------------------------------------------------------------------------
// Filter

TVirtualCameraFilter::TVirtualCameraFilter()
    : TSinglePinFilter(CLSID_VirtualCamera), default_format_(config_.format), pin_(*this) {}

std::vector<TVirtualCameraFormat> TVirtualCameraFilter::Offered() const {
  std::vector<TVirtualCameraFormat> offered{default_format_};
  offered.insert(offered.end(), config_.more_formats.begin(), config_.more_formats.end());
  return offered;
}

TVirtualCameraFilter::~TVirtualCameraFilter() {
  pin_.Inactive();
}

STDMETHODIMP TVirtualCameraFilter::QueryInterface(REFIID iid, void** out) {
  if (!out)
    return E_POINTER;
  *out = nullptr;
  if (OfferFilter(iid, out) || Offer<IPersistPropertyBag>(iid, this, out) ||
      Offer<IAMFilterMiscFlags>(iid, this, out) ||
      (iid == IID_IVirtualCameraStatus &&
       (*out = static_cast<IVirtualCameraStatus*>(this), AddRef(), true)))
    return S_OK;
  return E_NOINTERFACE;
}

STDMETHODIMP TVirtualCameraFilter::Stop() {
  std::lock_guard lock(lock_);
  pin_.Inactive();
  state_ = State_Stopped;
  return S_OK;
}

STDMETHODIMP TVirtualCameraFilter::Pause() {
  std::lock_guard lock(lock_);
  if (state_ == State_Stopped) {
    // A camera opens its stream here; a busy one fails at this point.
    if (config_.fault == TVirtualCameraFault::FailDelivery && config_.fault_after_frames == 0)
      return static_cast<HRESULT>(config_.fault_code);
    HRESULT hr = pin_.Active();
    if (FAILED(hr))
      return hr;
  } else if (state_ == State_Running) {
    pin_.Pause();
  }
  state_ = State_Paused;
  return S_OK;
}

STDMETHODIMP TVirtualCameraFilter::Run(REFERENCE_TIME start) {
  std::lock_guard lock(lock_);
  if (state_ == State_Stopped) {
    HRESULT hr = Pause();
    if (FAILED(hr))
      return hr;
  }
  pin_.Run(start);
  state_ = State_Running;
  return S_OK;
}

STDMETHODIMP TVirtualCameraFilter::GetState(DWORD, FILTER_STATE* state) {
  if (!state)
    return E_POINTER;
  std::lock_guard lock(lock_);
  *state = state_;
  // A live source has nothing to show while paused.
  return state_ == State_Paused ? VFW_S_CANT_CUE : S_OK;
}

STDMETHODIMP TVirtualCameraFilter::InitNew() {
  return S_OK;
}

STDMETHODIMP TVirtualCameraFilter::Load(IPropertyBag* bag, IErrorLog*) {
  if (!bag)
    return E_POINTER;
  std::lock_guard lock(lock_);
  if (state_ != State_Stopped || pin_.IsConnected())
    return VFW_E_WRONG_STATE;
  TVirtualCameraConfig config;
  if (auto text = ReadText(*bag, kFormatValue)) {
    auto format = ParseFormat(*text);
    if (!format)
      return E_INVALIDARG;
    config.format = *format;
  }
  if (auto text = ReadText(*bag, kMoreFormatsValue)) {
    std::string_view rest = *text;
    while (!rest.empty()) {
      const std::size_t end = rest.find(';');
      auto format = ParseFormat(rest.substr(0, end));
      if (!format || format->IsAudio() != config.format.IsAudio())
        return E_INVALIDARG;
      config.more_formats.push_back(*format);
      rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
  }
  if (auto text = ReadText(*bag, kFaultValue)) {
    auto fault = ParseFault(*text);
    if (!fault)
      return E_INVALIDARG;
    config.fault = *fault;
  }
  if (auto text = ReadText(*bag, kFaultCodeValue)) {
    auto code = ParseUnsigned(*text);
    if (!code)
      return E_INVALIDARG;
    config.fault_code = *code;
  }
  if (auto text = ReadText(*bag, kFaultAfterValue)) {
    auto after = ParseUnsigned(*text);
    if (!after || *after > 0x7FFFFFFF)
      return E_INVALIDARG;
    config.fault_after_frames = static_cast<int>(*after);
  }
  config_ = config;
  default_format_ = config.format;
  return S_OK;
}

STDMETHODIMP TVirtualCameraFilter::Save(IPropertyBag*, BOOL, BOOL) {
  return E_NOTIMPL;
}

STDMETHODIMP_(ULONG) TVirtualCameraFilter::GetMiscFlags() {
  return AM_FILTER_MISC_FLAGS_IS_SOURCE;
}

STDMETHODIMP TVirtualCameraFilter::GetDelivered(ULONG* samples) {
  if (!samples)
    return E_POINTER;
  *samples = pin_.Delivered();
  return S_OK;
}

STDMETHODIMP TVirtualCameraFilter::WaitDelivered(ULONG samples, DWORD timeout_ms) {
  return pin_.WaitDelivered(samples, timeout_ms) ? S_OK : S_FALSE;
}

}  // namespace capture::virtual_camera
