#include "capture/windows/mjpeg/mjpeg_decoder_filter.h"

#include <dvdmedia.h>

#include <algorithm>
#include <cstdlib>
#include <cwchar>
#include <new>
#include <system_error>
#include <utility>
#include <vector>

#include "capture/windows/virtual_camera/enumerators.h"

namespace capture::windows {

using virtual_camera::Offer;
using virtual_camera::TMediaType;

namespace {

constexpr wchar_t kInputName[] = L"In";
constexpr wchar_t kOutputName[] = L"Out";
// Larger pictures than this are refused at connection (8K and a margin).
constexpr long kMaxSide = 16384;

const VIDEOINFOHEADER* VideoInfo(const AM_MEDIA_TYPE& type) {
  if (type.formattype != FORMAT_VideoInfo || type.cbFormat < sizeof(VIDEOINFOHEADER) ||
      !type.pbFormat)
    return nullptr;
  return reinterpret_cast<const VIDEOINFOHEADER*>(type.pbFormat);
}

// The rows of an RGB32 type: its stride (biWidth may be a wider pitch than the picture, as a
// renderer asks for) and direction. False for a type that is not 32-bit RGB video.
bool RgbRows(const AM_MEDIA_TYPE& type, long& stride_pixels, bool& bottom_up) {
  const BITMAPINFOHEADER* bmi = nullptr;
  if (const VIDEOINFOHEADER* info = VideoInfo(type))
    bmi = &info->bmiHeader;
  else if (type.formattype == FORMAT_VideoInfo2 && type.cbFormat >= sizeof(VIDEOINFOHEADER2) &&
           type.pbFormat)
    bmi = &reinterpret_cast<const VIDEOINFOHEADER2*>(type.pbFormat)->bmiHeader;
  if (!bmi || bmi->biBitCount != 32 || bmi->biWidth <= 0 || bmi->biHeight == 0)
    return false;
  stride_pixels = bmi->biWidth;
  bottom_up = bmi->biHeight > 0;
  return true;
}

// The format of an MJPG video type of a size the decoder takes; null for any other type.
const VIDEOINFOHEADER* MjpegInfo(const AM_MEDIA_TYPE& type) {
  const VIDEOINFOHEADER* info = VideoInfo(type);
  if (type.majortype != MEDIATYPE_Video || type.subtype != MEDIASUBTYPE_MJPG || !info)
    return nullptr;
  const LONG width = info->bmiHeader.biWidth;
  const LONG height = std::labs(info->bmiHeader.biHeight);
  return width > 0 && width <= kMaxSide && height > 0 && height <= kMaxSide ? info : nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Input pin

TMjpegInputPin::TMjpegInputPin(TMjpegDecoderFilter& filter)
    : TSinglePin(filter, PINDIR_INPUT, kInputName), decoder_(filter) {}

STDMETHODIMP TMjpegInputPin::QueryInterface(REFIID iid, void** out) {
  if (!out)
    return E_POINTER;
  *out = nullptr;
  return OfferPin(iid, out) || Offer<IMemInputPin>(iid, this, out) ? S_OK : E_NOINTERFACE;
}

STDMETHODIMP TMjpegInputPin::ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) {
  if (!connector || !type)
    return E_POINTER;
  std::lock_guard lock(decoder_.lock_);
  if (connected_)
    return VFW_E_ALREADY_CONNECTED;
  if (decoder_.state_ != State_Stopped)
    return VFW_E_NOT_STOPPED;
  if (!TMjpegDecoderFilter::AcceptsInput(*type))
    return VFW_E_TYPE_NOT_ACCEPTED;
  // With the output connected the size is fixed: the renderer was set up for it.
  if (decoder_.output_pin_.IsConnected()) {
    const TMediaType wanted = TMjpegDecoderFilter::OutputTypeFor(*type);
    const VIDEOINFOHEADER* now = VideoInfo(decoder_.output_pin_.type_.Get());
    const VIDEOINFOHEADER* then = VideoInfo(wanted.Get());
    if (!now || !then || now->bmiHeader.biWidth != then->bmiHeader.biWidth ||
        std::labs(now->bmiHeader.biHeight) != std::labs(then->bmiHeader.biHeight))
      return VFW_E_TYPE_NOT_ACCEPTED;
  }
  connected_ = TComPtr<IPin>(connector);
  type_ = TMediaType(*type);
  return S_OK;
}

STDMETHODIMP TMjpegInputPin::QueryAccept(const AM_MEDIA_TYPE* type) {
  if (!type)
    return E_POINTER;
  return TMjpegDecoderFilter::AcceptsInput(*type) ? S_OK : S_FALSE;
}

STDMETHODIMP TMjpegInputPin::EnumMediaTypes(IEnumMediaTypes** types) {
  if (!types)
    return E_POINTER;
  // The upstream pin proposes its own types.
  *types = new (std::nothrow) virtual_camera::TEnumMediaTypes({});
  return *types ? S_OK : E_OUTOFMEMORY;
}

TComPtr<IPin> TMjpegInputPin::Downstream() {
  std::lock_guard lock(decoder_.lock_);
  return decoder_.output_pin_.connected_;
}

void TMjpegInputPin::WaitUntilDrained(std::unique_lock<std::mutex>& work) {
  decoder_.work_changed_.wait(work, [&] {
    return !decoder_.working_ || (decoder_.waiting_.empty() && decoder_.busy_ == 0);
  });
}

STDMETHODIMP TMjpegInputPin::EndOfStream() {
  const TComPtr<IPin> downstream = Downstream();
  // The end follows the pictures received before it.
  {
    std::unique_lock work(decoder_.work_lock_);
    WaitUntilDrained(work);
  }
  return downstream ? downstream->EndOfStream() : S_OK;
}

STDMETHODIMP TMjpegInputPin::BeginFlush() {
  const TComPtr<IPin> downstream = Downstream();
  {
    std::lock_guard work(decoder_.work_lock_);
    decoder_.flushing_ = true;
  }
  decoder_.work_changed_.notify_all();
  return downstream ? downstream->BeginFlush() : S_OK;
}

STDMETHODIMP TMjpegInputPin::EndFlush() {
  const TComPtr<IPin> downstream = Downstream();
  // The pictures queued before the flush are dropped by the decoding threads; wait for that.
  {
    std::unique_lock work(decoder_.work_lock_);
    WaitUntilDrained(work);
    decoder_.flushing_ = false;
  }
  decoder_.work_changed_.notify_all();
  return downstream ? downstream->EndFlush() : S_OK;
}

STDMETHODIMP TMjpegInputPin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
  const TComPtr<IPin> downstream = Downstream();
  return downstream ? downstream->NewSegment(start, stop, rate) : S_OK;
}

STDMETHODIMP TMjpegInputPin::GetAllocator(IMemAllocator** allocator) {
  if (!allocator)
    return E_POINTER;
  *allocator = nullptr;
  return VFW_E_NO_ALLOCATOR;
}

STDMETHODIMP TMjpegInputPin::NotifyAllocator(IMemAllocator* allocator, BOOL) {
  return allocator ? S_OK : E_POINTER;
}

STDMETHODIMP TMjpegInputPin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES*) {
  return E_NOTIMPL;
}

STDMETHODIMP TMjpegInputPin::Receive(IMediaSample* sample) {
  if (!sample)
    return E_POINTER;
  if (!decoder_.streaming_)
    return VFW_E_WRONG_STATE;
  if (decoder_.flushing_)
    return S_FALSE;
  return decoder_.Queue(*sample);
}

STDMETHODIMP TMjpegInputPin::ReceiveMultiple(IMediaSample** samples, long count, long* processed) {
  if (!samples || !processed)
    return E_POINTER;
  *processed = 0;
  HRESULT hr = S_OK;
  while (*processed < count && hr == S_OK) {
    hr = Receive(samples[*processed]);
    ++*processed;
  }
  return hr;
}

STDMETHODIMP TMjpegInputPin::ReceiveCanBlock() {
  return S_OK;  // the downstream renderer may wait
}

// ---------------------------------------------------------------------------------------------
// Output pin

TMjpegOutputPin::TMjpegOutputPin(TMjpegDecoderFilter& filter)
    : TSinglePin(filter, PINDIR_OUTPUT, kOutputName), decoder_(filter) {}

STDMETHODIMP TMjpegOutputPin::Connect(IPin* receive_pin, const AM_MEDIA_TYPE* type) {
  if (!receive_pin)
    return E_POINTER;
  std::lock_guard lock(decoder_.lock_);
  if (connected_)
    return VFW_E_ALREADY_CONNECTED;
  if (decoder_.state_ != State_Stopped)
    return VFW_E_NOT_STOPPED;
  if (!decoder_.input_pin_.IsConnected())
    return VFW_E_NO_ACCEPTABLE_TYPES;  // the size is known only from the input
  TMediaType ours = TMjpegDecoderFilter::OutputTypeFor(decoder_.input_pin_.type_.Get());
  if (ours.Empty())
    return VFW_E_NO_ACCEPTABLE_TYPES;
  if (type && ((type->majortype != GUID_NULL && type->majortype != MEDIATYPE_Video) ||
               (type->subtype != GUID_NULL && type->subtype != MEDIASUBTYPE_RGB32)))
    return VFW_E_NO_ACCEPTABLE_TYPES;
  if (receive_pin->ReceiveConnection(this, &ours.Get()) != S_OK)
    return VFW_E_NO_ACCEPTABLE_TYPES;
  auto input = TComPtr<IPin>(receive_pin).As<IMemInputPin>();
  const HRESULT hr = input
                         ? DecideAllocator(*input.Get(), static_cast<long>(ours.Get().lSampleSize))
                         : E_NOINTERFACE;
  if (FAILED(hr)) {
    receive_pin->Disconnect();
    allocator_.Reset();
    return hr;
  }
  connected_ = TComPtr<IPin>(receive_pin);
  input_ = std::move(input);
  type_ = std::move(ours);
  return S_OK;
}

HRESULT TMjpegOutputPin::DecideAllocator(IMemInputPin& input, long frame_bytes) {
  // One buffer per decoding thread and the one the renderer holds.
  return virtual_camera::DecideOutputAllocator(input, TMjpegDecoderFilter::kDecoders + 1,
                                               frame_bytes, allocator_, buffers_);
}

void TMjpegOutputPin::Disconnected() {
  if (allocator_)
    allocator_->Decommit();
  allocator_.Reset();
  input_.Reset();
}

STDMETHODIMP TMjpegOutputPin::QueryAccept(const AM_MEDIA_TYPE* type) {
  if (!type)
    return E_POINTER;
  std::lock_guard lock(decoder_.lock_);
  if (!decoder_.input_pin_.IsConnected())
    return S_FALSE;
  const TMediaType ours = TMjpegDecoderFilter::OutputTypeFor(decoder_.input_pin_.type_.Get());
  const VIDEOINFOHEADER* info = VideoInfo(*type);
  const VIDEOINFOHEADER* own = VideoInfo(ours.Get());
  return type->majortype == MEDIATYPE_Video && type->subtype == MEDIASUBTYPE_RGB32 && info && own &&
                 info->bmiHeader.biWidth == own->bmiHeader.biWidth &&
                 info->bmiHeader.biHeight == own->bmiHeader.biHeight
             ? S_OK
             : S_FALSE;
}

STDMETHODIMP TMjpegOutputPin::EnumMediaTypes(IEnumMediaTypes** types) {
  if (!types)
    return E_POINTER;
  std::lock_guard lock(decoder_.lock_);
  std::vector<TMediaType> list;
  if (decoder_.input_pin_.IsConnected()) {
    TMediaType ours = TMjpegDecoderFilter::OutputTypeFor(decoder_.input_pin_.type_.Get());
    if (!ours.Empty())
      list.push_back(std::move(ours));
  }
  *types = new (std::nothrow) virtual_camera::TEnumMediaTypes(std::move(list));
  return *types ? S_OK : E_OUTOFMEMORY;
}

// ---------------------------------------------------------------------------------------------
// Filter

TMjpegDecoderFilter::TMjpegDecoderFilter()
    : TSinglePinFilter(CLSID_NULL), input_pin_(*this), output_pin_(*this) {}

TMjpegDecoderFilter::~TMjpegDecoderFilter() {
  streaming_ = false;
  StopDecoding();
}

bool TMjpegDecoderFilter::AcceptsInput(const AM_MEDIA_TYPE& type) {
  return MjpegInfo(type) != nullptr;
}

TMediaType TMjpegDecoderFilter::OutputTypeFor(const AM_MEDIA_TYPE& input) {
  const VIDEOINFOHEADER* in = MjpegInfo(input);
  if (!in)
    return {};
  VIDEOINFOHEADER info{};
  info.AvgTimePerFrame = in->AvgTimePerFrame;
  BITMAPINFOHEADER& bmi = info.bmiHeader;
  bmi.biSize = sizeof bmi;
  bmi.biWidth = in->bmiHeader.biWidth;
  bmi.biHeight = std::labs(in->bmiHeader.biHeight);  // bottom-up, as RGB32 DIBs are
  bmi.biPlanes = 1;
  bmi.biBitCount = 32;
  bmi.biCompression = BI_RGB;
  bmi.biSizeImage = static_cast<DWORD>(bmi.biWidth) * 4 * static_cast<DWORD>(bmi.biHeight);
  SetRect(&info.rcSource, 0, 0, bmi.biWidth, bmi.biHeight);
  info.rcTarget = info.rcSource;
  if (in->AvgTimePerFrame > 0)
    info.dwBitRate = static_cast<DWORD>(std::min<LONGLONG>(
        0xFFFFFFFF, static_cast<LONGLONG>(bmi.biSizeImage) * 8 * 10'000'000 / in->AvgTimePerFrame));
  AM_MEDIA_TYPE type{};
  type.majortype = MEDIATYPE_Video;
  type.subtype = MEDIASUBTYPE_RGB32;
  type.bFixedSizeSamples = TRUE;
  type.lSampleSize = bmi.biSizeImage;
  type.formattype = FORMAT_VideoInfo;
  type.cbFormat = sizeof info;
  type.pbFormat = reinterpret_cast<BYTE*>(&info);
  return TMediaType(type);  // copies the format block
}

STDMETHODIMP TMjpegDecoderFilter::EnumPins(IEnumPins** pins) {
  if (!pins)
    return E_POINTER;
  std::vector<TComPtr<IPin>> list;
  list.emplace_back(&input_pin_);
  list.emplace_back(&output_pin_);
  *pins = new (std::nothrow) virtual_camera::TEnumPins(std::move(list));
  return *pins ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP TMjpegDecoderFilter::FindPin(LPCWSTR id, IPin** pin) {
  if (!id || !pin)
    return E_POINTER;
  *pin = nullptr;
  IPin* found = nullptr;
  if (std::wcscmp(id, kInputName) == 0)
    found = &input_pin_;
  else if (std::wcscmp(id, kOutputName) == 0)
    found = &output_pin_;
  if (!found)
    return VFW_E_NOT_FOUND;
  found->AddRef();
  *pin = found;
  return S_OK;
}

STDMETHODIMP TMjpegDecoderFilter::Stop() {
  std::lock_guard lock(lock_);
  streaming_ = false;
  StopDecoding();
  state_ = State_Stopped;
  return S_OK;
}

void TMjpegDecoderFilter::StopDecoding() {
  {
    std::lock_guard work(work_lock_);
    working_ = false;
  }
  work_changed_.notify_all();
  // Wakes a thread waiting for a free output buffer. The renderer downstream has been stopped
  // before this filter, so a thread in its Receive returns.
  if (output_pin_.allocator_)
    output_pin_.allocator_->Decommit();
  for (std::thread& thread : threads_)
    thread.join();
  threads_.clear();
  std::lock_guard work(work_lock_);
  waiting_.clear();
  busy_ = 0;
}

STDMETHODIMP TMjpegDecoderFilter::Pause() {
  std::lock_guard lock(lock_);
  if (state_ == State_Stopped && output_pin_.allocator_) {
    const HRESULT hr = output_pin_.allocator_->Commit();
    if (FAILED(hr))
      return hr;
    {
      std::lock_guard work(work_lock_);
      stride_pixels_ = 0;
      bottom_up_ = true;
      RgbRows(output_pin_.type_.Get(), stride_pixels_, bottom_up_);
      // One buffer stays with the renderer; each thread needs one of the others.
      decoders_ = static_cast<int>(std::clamp<long>(output_pin_.buffers_ - 1, 1, kDecoders));
      received_ = sent_ = 0;
      busy_ = 0;
      downstream_result_ = S_OK;
      working_ = true;
    }
    flushing_ = false;
    try {
      for (int i = 0; i < decoders_; ++i)
        threads_.emplace_back([this] { DecodeLoop(); });
    } catch (const std::system_error&) {
      StopDecoding();
      return E_OUTOFMEMORY;
    }
    streaming_ = true;
  }
  state_ = State_Paused;
  return S_OK;
}

STDMETHODIMP TMjpegDecoderFilter::Run(REFERENCE_TIME) {
  std::lock_guard lock(lock_);
  if (state_ == State_Stopped) {
    const HRESULT hr = Pause();
    if (FAILED(hr))
      return hr;
  }
  state_ = State_Running;
  return S_OK;
}

HRESULT TMjpegDecoderFilter::Queue(IMediaSample& in) {
  BYTE* jpeg = nullptr;
  const long length = in.GetActualDataLength();
  if (FAILED(in.GetPointer(&jpeg)) || length <= 0) {
    ++dropped_;
    return S_OK;
  }
  TPicture picture;
  picture.jpeg.assign(jpeg, jpeg + length);
  picture.timed = SUCCEEDED(in.GetTime(&picture.start, &picture.end));
  picture.discontinuity = in.IsDiscontinuity() == S_OK;
  std::unique_lock work(work_lock_);
  // A picture waits only while every decoding thread is busy.
  work_changed_.wait(work, [&] {
    return !working_ || flushing_ ||
           waiting_.size() + static_cast<std::size_t>(busy_) < static_cast<std::size_t>(decoders_);
  });
  if (!working_)
    return VFW_E_WRONG_STATE;
  if (flushing_)
    return S_FALSE;
  if (FAILED(downstream_result_))
    return downstream_result_;
  picture.number = received_++;
  waiting_.push_back(std::move(picture));
  work.unlock();
  work_changed_.notify_all();
  return S_OK;
}

void TMjpegDecoderFilter::DecodeLoop() {
  const bool com = SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
  {
    TMjpegFrameDecoder decoder;
    // Set while stopped and constant while streaming.
    IMemInputPin* downstream = output_pin_.input_.Get();
    std::unique_lock work(work_lock_);
    for (;;) {
      work_changed_.wait(work, [&] { return !working_ || !waiting_.empty(); });
      if (!working_)
        break;
      const TPicture picture = std::move(waiting_.front());
      waiting_.pop_front();
      ++busy_;
      const bool flushed = flushing_;
      work.unlock();
      IMediaSample* out = flushed ? nullptr : DecodeIntoBuffer(decoder, picture);
      work.lock();
      // Sent in the order received.
      work_changed_.wait(work, [&] { return !working_ || sent_ == picture.number; });
      const bool send = out && working_ && !flushing_ && downstream;
      work.unlock();
      HRESULT hr = S_OK;
      if (send) {
        ++decoded_;
        hr = downstream->Receive(out);
      }
      if (out)
        out->Release();
      work.lock();
      if (FAILED(hr) && SUCCEEDED(downstream_result_))
        downstream_result_ = hr;
      ++sent_;
      --busy_;
      work_changed_.notify_all();
    }
  }
  if (com)
    CoUninitialize();
}

IMediaSample* TMjpegDecoderFilter::DecodeIntoBuffer(TMjpegFrameDecoder& decoder,
                                                    const TPicture& picture) {
  IMemAllocator* allocator = output_pin_.allocator_.Get();
  const VIDEOINFOHEADER* size = MjpegInfo(input_pin_.type_.Get());
  if (!allocator || !size)
    return nullptr;
  REFERENCE_TIME start = picture.start, end = picture.end;
  IMediaSample* out = nullptr;
  if (FAILED(allocator->GetBuffer(&out, picture.timed ? &start : nullptr,
                                  picture.timed ? &end : nullptr, 0)))
    return nullptr;
  long stride_pixels = 0;
  bool bottom_up = true;
  {
    std::lock_guard work(work_lock_);
    // The renderer may hand out a buffer with a type of its own (a wider pitch); it applies to
    // this buffer and the ones after it.
    AM_MEDIA_TYPE* changed = nullptr;
    if (out->GetMediaType(&changed) == S_OK && changed) {
      long stride = 0;
      bool rows_up = true;
      if (RgbRows(*changed, stride, rows_up) && stride >= size->bmiHeader.biWidth) {
        stride_pixels_ = stride;
        bottom_up_ = rows_up;
      }
      virtual_camera::DeleteMediaTypeCopy(changed);
    }
    stride_pixels = stride_pixels_;
    bottom_up = bottom_up_;
  }
  BYTE* data = nullptr;
  TBgrxRows rows;
  if (SUCCEEDED(out->GetPointer(&data))) {
    rows.data = data;
    rows.size = static_cast<std::size_t>(out->GetSize());
    rows.width = size->bmiHeader.biWidth;
    rows.height = static_cast<int>(std::labs(size->bmiHeader.biHeight));
    rows.stride = static_cast<std::size_t>(stride_pixels) * 4;
    rows.bottom_up = bottom_up;
  }
  if (FAILED(decoder.Decode(picture.jpeg.data(), picture.jpeg.size(), rows))) {
    // Nothing is sent for a picture that does not decode; the stream goes on.
    out->Release();
    ++dropped_;
    return nullptr;
  }
  out->SetActualDataLength(static_cast<long>(rows.stride) * rows.height);
  out->SetTime(picture.timed ? &start : nullptr, picture.timed ? &end : nullptr);
  out->SetSyncPoint(TRUE);
  out->SetDiscontinuity(picture.discontinuity);
  return out;
}

}  // namespace capture::windows
