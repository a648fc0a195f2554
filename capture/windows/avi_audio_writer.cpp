#include "capture/windows/avi_audio_writer.h"

#include <new>

#include "capture/windows/virtual_camera/enumerators.h"

namespace capture::windows {

namespace {

constexpr wchar_t kPinName[] = L"Input";

bool IsPcm16(const AM_MEDIA_TYPE& type) {
  if (type.majortype != MEDIATYPE_Audio || type.subtype != MEDIASUBTYPE_PCM ||
      type.formattype != FORMAT_WaveFormatEx || type.cbFormat < 16 || !type.pbFormat)
    return false;
  const auto* wave = reinterpret_cast<const WAVEFORMATEX*>(type.pbFormat);
  return wave->wFormatTag == WAVE_FORMAT_PCM && wave->wBitsPerSample == 16 && wave->nChannels > 0 &&
         wave->nBlockAlign == wave->nChannels * 2;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Pin

TAviAudioWriterPin::TAviAudioWriterPin(TAviAudioWriter& writer)
    : TSinglePin(writer, PINDIR_INPUT, kPinName), writer_(writer) {}

STDMETHODIMP TAviAudioWriterPin::QueryInterface(REFIID iid, void** out) {
  if (!out)
    return E_POINTER;
  *out = nullptr;
  if (OfferPin(iid, out) || virtual_camera::Offer<IMemInputPin>(iid, this, out))
    return S_OK;
  return E_NOINTERFACE;
}

STDMETHODIMP TAviAudioWriterPin::ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) {
  if (!connector || !type)
    return E_POINTER;
  std::lock_guard lock(writer_.lock_);
  if (connected_)
    return VFW_E_ALREADY_CONNECTED;
  if (writer_.state_ != State_Stopped)
    return VFW_E_NOT_STOPPED;
  if (!IsPcm16(*type))
    return VFW_E_TYPE_NOT_ACCEPTED;
  connected_ = TComPtr<IPin>(connector);
  type_ = virtual_camera::TMediaType(*type);
  return S_OK;
}

STDMETHODIMP TAviAudioWriterPin::QueryAccept(const AM_MEDIA_TYPE* type) {
  return type && IsPcm16(*type) ? S_OK : S_FALSE;
}

STDMETHODIMP TAviAudioWriterPin::EnumMediaTypes(IEnumMediaTypes** types) {
  if (!types)
    return E_POINTER;
  // No preferred type: the upstream pin proposes its own.
  *types = new (std::nothrow) virtual_camera::TEnumMediaTypes({});
  return *types ? S_OK : E_OUTOFMEMORY;
}

TAviAudioFormat TAviAudioWriterPin::Format() const {
  const auto* wave = reinterpret_cast<const WAVEFORMATEX*>(type_.Get().pbFormat);
  TAviAudioFormat format;
  format.format_tag = wave->wFormatTag;
  format.channels = wave->nChannels;
  format.samples_per_second = wave->nSamplesPerSec;
  format.bytes_per_second = wave->nAvgBytesPerSec;
  format.block_align = wave->nBlockAlign;
  format.bits_per_sample = wave->wBitsPerSample;
  return format;
}

STDMETHODIMP TAviAudioWriterPin::GetAllocator(IMemAllocator**) {
  return VFW_E_NO_ALLOCATOR;
}

STDMETHODIMP TAviAudioWriterPin::NotifyAllocator(IMemAllocator* allocator, BOOL) {
  if (!allocator)
    return E_POINTER;
  std::lock_guard lock(writer_.lock_);
  allocator_ = TComPtr<IMemAllocator>(allocator);
  return S_OK;
}

STDMETHODIMP TAviAudioWriterPin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES*) {
  return E_NOTIMPL;
}

STDMETHODIMP TAviAudioWriterPin::Receive(IMediaSample* sample) {
  if (!sample)
    return E_POINTER;
  std::lock_guard lock(writer_.lock_);
  if (writer_.state_ == State_Stopped || !writer_.avi_)
    return VFW_E_WRONG_STATE;
  BYTE* data = nullptr;
  if (FAILED(sample->GetPointer(&data)))
    return E_POINTER;
  return writer_.WriteChunk(data, sample->GetActualDataLength());
}

STDMETHODIMP TAviAudioWriterPin::ReceiveMultiple(IMediaSample** samples, long count,
                                                 long* processed) {
  if (!samples || !processed)
    return E_POINTER;
  *processed = 0;
  for (long i = 0; i < count; ++i) {
    const HRESULT hr = Receive(samples[i]);
    if (hr != S_OK)
      return hr;
    ++*processed;
  }
  return S_OK;
}

STDMETHODIMP TAviAudioWriterPin::ReceiveCanBlock() {
  return S_OK;
}

// ---------------------------------------------------------------------------------------------
// Filter

TAviAudioWriter::TAviAudioWriter(std::wstring file_name)
    : TSinglePinFilter(CLSID_NULL),  // not a registered class
      file_name_(std::move(file_name)),
      pin_(*this) {}

TAviAudioWriter::~TAviAudioWriter() {
  std::lock_guard lock(lock_);
  CloseFile();
}

HRESULT TAviAudioWriter::Create() {
  std::lock_guard lock(lock_);
  if (!pin_.IsConnected())
    return VFW_E_NOT_CONNECTED;
  return OpenFile();
}

STDMETHODIMP TAviAudioWriter::Stop() {
  std::lock_guard lock(lock_);
  const HRESULT hr = CloseFile();
  state_ = State_Stopped;
  return hr;
}

STDMETHODIMP TAviAudioWriter::Pause() {
  return Start(State_Paused);
}

STDMETHODIMP TAviAudioWriter::Run(REFERENCE_TIME) {
  return Start(State_Running);
}

HRESULT TAviAudioWriter::Start(FILTER_STATE to) {
  std::lock_guard lock(lock_);
  if (state_ == State_Stopped && pin_.IsConnected() && !avi_) {
    const HRESULT hr = OpenFile();
    if (FAILED(hr))
      return hr;
  }
  state_ = to;
  return S_OK;
}

HRESULT TAviAudioWriter::OpenFile() {
  CloseFile();
  HRESULT hr = file_.Create(file_name_);
  if (FAILED(hr))
    return hr;
  auto avi = std::make_unique<TAviFileWriter>(file_, pin_.Format());
  if (!avi->Begin()) {
    hr = file_.LastError();
    file_.Close();
    return hr;
  }
  avi_ = std::move(avi);
  return S_OK;
}

HRESULT TAviAudioWriter::WriteChunk(const BYTE* data, long size) {
  if (size <= 0)
    return S_OK;
  return avi_->WriteChunk(data, static_cast<std::uint32_t>(size)) ? S_OK : E_FAIL;
}

HRESULT TAviAudioWriter::CloseFile() {
  if (!avi_)
    return S_OK;
  bool ok = avi_->Finish();
  avi_.reset();
  ok = file_.Close() && ok;
  return ok ? S_OK : E_FAIL;
}

}  // namespace capture::windows
