#include "capture/windows/avi_audio_writer.h"

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <new>

#include "capture/windows/virtual_camera/enumerators.h"

namespace capture::windows {

namespace {

constexpr wchar_t kPinName[] = L"Input";

// The file's fixed start: RIFF 'AVI ', LIST 'hdrl' (avih, LIST 'strl' with strh and strf),
// LIST 'movi'; written with empty counts first and again, complete, at the end.
constexpr std::uint32_t kMoviAt = 198;  // the 'movi' fourcc; index offsets count from here
constexpr std::uint32_t kHeaderSize = 202;
constexpr std::uint32_t kHasIndex = 0x10;  // AVIF_HASINDEX
constexpr std::uint32_t kKeyFrame = 0x10;  // AVIIF_KEYFRAME

class TRecord {
 public:
  void Tag(const char (&four)[5]) {
    for (int i = 0; i < 4; ++i)
      bytes_.push_back(static_cast<std::uint8_t>(four[i]));
  }
  void U32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
      bytes_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  void U16(std::uint16_t v) {
    bytes_.push_back(static_cast<std::uint8_t>(v));
    bytes_.push_back(static_cast<std::uint8_t>(v >> 8));
  }
  const std::vector<std::uint8_t>& Bytes() const { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
};

// The headers for `wave`, with `chunks` chunks of `data_bytes` in all, the largest `largest`.
TRecord Headers(const WAVEFORMATEX& wave, std::uint32_t file_size, std::uint32_t movi_size,
                std::uint32_t chunks, std::uint32_t data_bytes, std::uint32_t largest) {
  TRecord r;
  r.Tag("RIFF");
  r.U32(file_size - 8);
  r.Tag("AVI ");
  r.Tag("LIST");
  r.U32(170);
  r.Tag("hdrl");
  r.Tag("avih");
  r.U32(56);
  r.U32(0);                     // microseconds per frame: no video
  r.U32(wave.nAvgBytesPerSec);  // max bytes per second
  r.U32(0);                     // padding granularity
  r.U32(kHasIndex);
  r.U32(chunks);  // total frames
  r.U32(0);       // initial frames
  r.U32(1);       // streams
  r.U32(largest);
  r.U32(0);  // width
  r.U32(0);  // height
  for (int i = 0; i < 4; ++i)
    r.U32(0);
  r.Tag("LIST");
  r.U32(94);
  r.Tag("strl");
  r.Tag("strh");
  r.U32(56);
  r.Tag("auds");
  r.U32(0);                     // handler
  r.U32(0);                     // flags
  r.U16(0);                     // priority
  r.U16(0);                     // language
  r.U32(0);                     // initial frames
  r.U32(wave.nBlockAlign);      // scale
  r.U32(wave.nAvgBytesPerSec);  // rate: scale/rate is the duration of one block
  r.U32(0);                     // start
  r.U32(wave.nBlockAlign != 0 ? data_bytes / wave.nBlockAlign : 0);  // length in blocks
  r.U32(largest);
  r.U32(0xFFFFFFFFu);       // quality: default
  r.U32(wave.nBlockAlign);  // sample size
  for (int i = 0; i < 4; ++i)
    r.U16(0);  // frame rectangle
  r.Tag("strf");
  r.U32(18);
  r.U16(wave.wFormatTag);
  r.U16(wave.nChannels);
  r.U32(wave.nSamplesPerSec);
  r.U32(wave.nAvgBytesPerSec);
  r.U16(wave.nBlockAlign);
  r.U16(wave.wBitsPerSample);
  r.U16(0);  // no extra format bytes
  r.Tag("LIST");
  r.U32(movi_size);
  r.Tag("movi");
  return r;
}

bool IsPcm16(const AM_MEDIA_TYPE& type) {
  if (type.majortype != MEDIATYPE_Audio || type.subtype != MEDIASUBTYPE_PCM ||
      type.formattype != FORMAT_WaveFormatEx || type.cbFormat < 16 || !type.pbFormat)
    return false;
  const auto* wave = reinterpret_cast<const WAVEFORMATEX*>(type.pbFormat);
  return wave->wFormatTag == WAVE_FORMAT_PCM && wave->wBitsPerSample == 16 && wave->nChannels > 0 &&
         wave->nBlockAlign == wave->nChannels * 2;
}

LPWSTR CoTaskText(const wchar_t* text) {
  const std::size_t bytes = (std::wcslen(text) + 1) * sizeof(wchar_t);
  auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
  if (copy)
    std::memcpy(copy, text, bytes);
  return copy;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Pin

STDMETHODIMP TAviAudioWriterPin::QueryInterface(REFIID iid, void** out) {
  if (!out)
    return E_POINTER;
  if (iid == IID_IUnknown || iid == IID_IPin) {
    *out = static_cast<IPin*>(this);
  } else if (iid == IID_IMemInputPin) {
    *out = static_cast<IMemInputPin*>(this);
  } else {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

STDMETHODIMP_(ULONG) TAviAudioWriterPin::AddRef() {
  return writer_.AddRef();
}
STDMETHODIMP_(ULONG) TAviAudioWriterPin::Release() {
  return writer_.Release();
}

STDMETHODIMP TAviAudioWriterPin::Connect(IPin*, const AM_MEDIA_TYPE*) {
  return E_UNEXPECTED;  // an input pin is connected to
}

STDMETHODIMP TAviAudioWriterPin::ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) {
  if (!connector || !type)
    return E_POINTER;
  std::lock_guard lock(writer_.lock_);
  if (writer_.connected_)
    return VFW_E_ALREADY_CONNECTED;
  if (writer_.state_ != State_Stopped)
    return VFW_E_NOT_STOPPED;
  if (!IsPcm16(*type))
    return VFW_E_TYPE_NOT_ACCEPTED;
  writer_.connected_ = TComPtr<IPin>(connector);
  writer_.type_ = virtual_camera::TMediaType(*type);
  return S_OK;
}

STDMETHODIMP TAviAudioWriterPin::Disconnect() {
  std::lock_guard lock(writer_.lock_);
  if (writer_.state_ != State_Stopped)
    return VFW_E_NOT_STOPPED;
  if (!writer_.connected_)
    return S_FALSE;
  writer_.connected_.Reset();
  writer_.allocator_.Reset();
  writer_.type_ = virtual_camera::TMediaType();
  return S_OK;
}

STDMETHODIMP TAviAudioWriterPin::ConnectedTo(IPin** pin) {
  if (!pin)
    return E_POINTER;
  std::lock_guard lock(writer_.lock_);
  *pin = writer_.connected_.Copy();
  return *pin ? S_OK : VFW_E_NOT_CONNECTED;
}

STDMETHODIMP TAviAudioWriterPin::ConnectionMediaType(AM_MEDIA_TYPE* type) {
  if (!type)
    return E_POINTER;
  std::lock_guard lock(writer_.lock_);
  if (!writer_.connected_) {
    *type = AM_MEDIA_TYPE{};
    return VFW_E_NOT_CONNECTED;
  }
  return virtual_camera::CopyMediaTypeContents(*type, writer_.type_.Get());
}

STDMETHODIMP TAviAudioWriterPin::QueryPinInfo(PIN_INFO* info) {
  if (!info)
    return E_POINTER;
  info->pFilter = &writer_;
  writer_.AddRef();
  info->dir = PINDIR_INPUT;
  std::wcsncpy(info->achName, kPinName, MAX_PIN_NAME - 1);
  info->achName[MAX_PIN_NAME - 1] = 0;
  return S_OK;
}

STDMETHODIMP TAviAudioWriterPin::QueryDirection(PIN_DIRECTION* direction) {
  if (!direction)
    return E_POINTER;
  *direction = PINDIR_INPUT;
  return S_OK;
}

STDMETHODIMP TAviAudioWriterPin::QueryId(LPWSTR* id) {
  if (!id)
    return E_POINTER;
  *id = CoTaskText(kPinName);
  return *id ? S_OK : E_OUTOFMEMORY;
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

STDMETHODIMP TAviAudioWriterPin::QueryInternalConnections(IPin**, ULONG*) {
  return E_NOTIMPL;
}
STDMETHODIMP TAviAudioWriterPin::EndOfStream() {
  return S_OK;
}
STDMETHODIMP TAviAudioWriterPin::BeginFlush() {
  return S_OK;
}
STDMETHODIMP TAviAudioWriterPin::EndFlush() {
  return S_OK;
}
STDMETHODIMP TAviAudioWriterPin::NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) {
  return S_OK;
}

STDMETHODIMP TAviAudioWriterPin::GetAllocator(IMemAllocator**) {
  return VFW_E_NO_ALLOCATOR;
}

STDMETHODIMP TAviAudioWriterPin::NotifyAllocator(IMemAllocator* allocator, BOOL) {
  if (!allocator)
    return E_POINTER;
  std::lock_guard lock(writer_.lock_);
  writer_.allocator_ = TComPtr<IMemAllocator>(allocator);
  return S_OK;
}

STDMETHODIMP TAviAudioWriterPin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES*) {
  return E_NOTIMPL;
}

STDMETHODIMP TAviAudioWriterPin::Receive(IMediaSample* sample) {
  if (!sample)
    return E_POINTER;
  std::lock_guard lock(writer_.lock_);
  if (writer_.state_ == State_Stopped || writer_.file_ == INVALID_HANDLE_VALUE)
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
    : file_name_(std::move(file_name)), pin_(*this) {}

TAviAudioWriter::~TAviAudioWriter() {
  std::lock_guard lock(lock_);
  CloseFile();
}

STDMETHODIMP TAviAudioWriter::QueryInterface(REFIID iid, void** out) {
  if (!out)
    return E_POINTER;
  if (iid == IID_IUnknown || iid == IID_IPersist || iid == IID_IMediaFilter ||
      iid == IID_IBaseFilter) {
    *out = static_cast<IBaseFilter*>(this);
  } else {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

STDMETHODIMP_(ULONG) TAviAudioWriter::Release() {
  const long left = --refs_;
  if (left == 0)
    delete this;
  return static_cast<ULONG>(left);
}

HRESULT TAviAudioWriter::Create() {
  std::lock_guard lock(lock_);
  if (!connected_)
    return VFW_E_NOT_CONNECTED;
  return OpenFile();
}

STDMETHODIMP TAviAudioWriter::GetClassID(CLSID* clsid) {
  if (!clsid)
    return E_POINTER;
  *clsid = CLSID_NULL;  // not a registered class
  return S_OK;
}

STDMETHODIMP TAviAudioWriter::Stop() {
  std::lock_guard lock(lock_);
  const HRESULT hr = CloseFile();
  state_ = State_Stopped;
  return hr;
}

STDMETHODIMP TAviAudioWriter::Pause() {
  std::lock_guard lock(lock_);
  if (state_ == State_Stopped && connected_ && file_ == INVALID_HANDLE_VALUE) {
    const HRESULT hr = OpenFile();
    if (FAILED(hr))
      return hr;
  }
  state_ = State_Paused;
  return S_OK;
}

STDMETHODIMP TAviAudioWriter::Run(REFERENCE_TIME) {
  std::lock_guard lock(lock_);
  if (state_ == State_Stopped && connected_ && file_ == INVALID_HANDLE_VALUE) {
    const HRESULT hr = OpenFile();
    if (FAILED(hr))
      return hr;
  }
  state_ = State_Running;
  return S_OK;
}

STDMETHODIMP TAviAudioWriter::GetState(DWORD, FILTER_STATE* state) {
  if (!state)
    return E_POINTER;
  std::lock_guard lock(lock_);
  *state = state_;
  return S_OK;
}

STDMETHODIMP TAviAudioWriter::SetSyncSource(IReferenceClock* clock) {
  std::lock_guard lock(lock_);
  clock_ = TComPtr<IReferenceClock>(clock);
  return S_OK;
}

STDMETHODIMP TAviAudioWriter::GetSyncSource(IReferenceClock** clock) {
  if (!clock)
    return E_POINTER;
  std::lock_guard lock(lock_);
  *clock = clock_.Copy();
  return S_OK;
}

STDMETHODIMP TAviAudioWriter::EnumPins(IEnumPins** pins) {
  if (!pins)
    return E_POINTER;
  std::vector<TComPtr<IPin>> list;
  list.emplace_back(&pin_);
  *pins = new (std::nothrow) virtual_camera::TEnumPins(std::move(list));
  return *pins ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP TAviAudioWriter::FindPin(LPCWSTR id, IPin** pin) {
  if (!id || !pin)
    return E_POINTER;
  *pin = nullptr;
  if (std::wcscmp(id, kPinName) != 0)
    return VFW_E_NOT_FOUND;
  *pin = &pin_;
  pin_.AddRef();
  return S_OK;
}

STDMETHODIMP TAviAudioWriter::QueryFilterInfo(FILTER_INFO* info) {
  if (!info)
    return E_POINTER;
  std::lock_guard lock(lock_);
  std::wcsncpy(info->achName, name_.c_str(), MAX_FILTER_NAME - 1);
  info->achName[MAX_FILTER_NAME - 1] = 0;
  info->pGraph = graph_;
  if (graph_)
    graph_->AddRef();
  return S_OK;
}

STDMETHODIMP TAviAudioWriter::JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) {
  std::lock_guard lock(lock_);
  graph_ = graph;
  name_ = name ? name : L"";
  return S_OK;
}

STDMETHODIMP TAviAudioWriter::QueryVendorInfo(LPWSTR*) {
  return E_NOTIMPL;
}

bool TAviAudioWriter::WriteAt(std::uint32_t offset, const void* data, std::uint32_t size) {
  LARGE_INTEGER at{};
  at.QuadPart = offset;
  DWORD written = 0;
  return SetFilePointerEx(file_, at, nullptr, FILE_BEGIN) &&
         WriteFile(file_, data, size, &written, nullptr) && written == size;
}

bool TAviAudioWriter::Append(const void* data, std::uint32_t size) {
  if (!WriteAt(size_, data, size))
    return false;
  size_ += size;
  return true;
}

HRESULT TAviAudioWriter::OpenFile() {
  CloseFile();
  file_ = CreateFileW(file_name_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                      FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file_ == INVALID_HANDLE_VALUE)
    return HRESULT_FROM_WIN32(GetLastError());
  size_ = 0;
  data_bytes_ = 0;
  largest_chunk_ = 0;
  index_.clear();
  const auto* wave = reinterpret_cast<const WAVEFORMATEX*>(type_.Get().pbFormat);
  const TRecord headers = Headers(*wave, kHeaderSize, 4, 0, 0, 0);
  if (!Append(headers.Bytes().data(), static_cast<std::uint32_t>(headers.Bytes().size()))) {
    const HRESULT hr = HRESULT_FROM_WIN32(GetLastError());
    CloseHandle(file_);
    file_ = INVALID_HANDLE_VALUE;
    return FAILED(hr) ? hr : E_FAIL;
  }
  return S_OK;
}

HRESULT TAviAudioWriter::WriteChunk(const BYTE* data, long size) {
  if (size <= 0)
    return S_OK;
  const auto length = static_cast<std::uint32_t>(size);
  TRecord chunk;
  chunk.Tag("00wb");
  chunk.U32(length);
  const std::uint32_t offset = size_ - kMoviAt;
  const std::uint8_t pad = 0;
  if (!Append(chunk.Bytes().data(), 8) || !Append(data, length) ||
      ((length & 1) != 0 && !Append(&pad, 1)))
    return E_FAIL;
  index_.push_back(offset);
  index_.push_back(length);
  data_bytes_ += length;
  largest_chunk_ = std::max(largest_chunk_, length);
  return S_OK;
}

HRESULT TAviAudioWriter::CloseFile() {
  if (file_ == INVALID_HANDLE_VALUE)
    return S_OK;
  const std::uint32_t movi_end = size_;
  TRecord index;
  index.Tag("idx1");
  index.U32(static_cast<std::uint32_t>(index_.size() / 2 * 16));
  for (std::size_t i = 0; i < index_.size(); i += 2) {
    index.Tag("00wb");
    index.U32(kKeyFrame);
    index.U32(index_[i]);
    index.U32(index_[i + 1]);
  }
  bool ok = Append(index.Bytes().data(), static_cast<std::uint32_t>(index.Bytes().size()));
  const auto* wave = reinterpret_cast<const WAVEFORMATEX*>(type_.Get().pbFormat);
  const TRecord headers =
      Headers(*wave, size_, movi_end - kMoviAt, static_cast<std::uint32_t>(index_.size() / 2),
              data_bytes_, largest_chunk_);
  ok = WriteAt(0, headers.Bytes().data(), kHeaderSize) && ok;
  ok = CloseHandle(file_) && ok;
  file_ = INVALID_HANDLE_VALUE;
  return ok ? S_OK : E_FAIL;
}

}  // namespace capture::windows
