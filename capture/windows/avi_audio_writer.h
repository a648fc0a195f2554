#pragma once

// A small DirectShow renderer of ours that records 16-bit PCM audio into an AVI file: one input
// pin; the file is made by Create, before the graph runs (an existing one is replaced), every
// sample becomes a chunk of the file's one audio stream, and the headers and the index are
// completed when it stops. The audio input's recording uses it (the system's AVI multiplexer
// of some platforms takes video only).
//
// Threads: the graph's thread connects, starts and stops the filter; the upstream streaming
// thread calls Receive. `lock_` guards the state, the connection and the file.

#include <dshow.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "capture/windows/com/com_ptr.h"
#include "capture/windows/virtual_camera/com_object.h"
#include "capture/windows/virtual_camera/media_type.h"

namespace capture::windows {

class TAviAudioWriter;

// COM interfaces have no virtual destructor; objects end through Release.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

// The writer's input pin; its reference count is the writer's.
class TAviAudioWriterPin final : public IPin, public IMemInputPin {
 public:
  explicit TAviAudioWriterPin(TAviAudioWriter& writer) : writer_(writer) {}

  STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;

  // IPin: takes 16-bit PCM (MEDIATYPE_Audio, WAVEFORMATEX) only.
  STDMETHODIMP Connect(IPin* receive_pin, const AM_MEDIA_TYPE* type) override;
  STDMETHODIMP ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) override;
  STDMETHODIMP Disconnect() override;
  STDMETHODIMP ConnectedTo(IPin** pin) override;
  STDMETHODIMP ConnectionMediaType(AM_MEDIA_TYPE* type) override;
  STDMETHODIMP QueryPinInfo(PIN_INFO* info) override;
  STDMETHODIMP QueryDirection(PIN_DIRECTION* direction) override;
  STDMETHODIMP QueryId(LPWSTR* id) override;
  STDMETHODIMP QueryAccept(const AM_MEDIA_TYPE* type) override;
  STDMETHODIMP EnumMediaTypes(IEnumMediaTypes** types) override;
  STDMETHODIMP QueryInternalConnections(IPin** pins, ULONG* count) override;
  STDMETHODIMP EndOfStream() override;
  STDMETHODIMP BeginFlush() override;
  STDMETHODIMP EndFlush() override;
  STDMETHODIMP NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

  // IMemInputPin: no allocator of its own; every sample is written as it comes.
  STDMETHODIMP GetAllocator(IMemAllocator** allocator) override;
  STDMETHODIMP NotifyAllocator(IMemAllocator* allocator, BOOL read_only) override;
  STDMETHODIMP GetAllocatorRequirements(ALLOCATOR_PROPERTIES* properties) override;
  STDMETHODIMP Receive(IMediaSample* sample) override;
  STDMETHODIMP ReceiveMultiple(IMediaSample** samples, long count, long* processed) override;
  STDMETHODIMP ReceiveCanBlock() override;

 private:
  TAviAudioWriter& writer_;  // not owning: the writer owns the pin
};

class TAviAudioWriter final : public IBaseFilter {
 public:
  // Records into `file_name` (UTF-16).
  explicit TAviAudioWriter(std::wstring file_name);
  // Makes the file, once connected (its headers need the format); a failure (the code of the
  // file system) is best known before the graph runs.
  HRESULT Create();
  TAviAudioWriter(const TAviAudioWriter&) = delete;
  TAviAudioWriter& operator=(const TAviAudioWriter&) = delete;
  ~TAviAudioWriter();

  STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
  STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(++refs_); }
  STDMETHODIMP_(ULONG) Release() override;

  STDMETHODIMP GetClassID(CLSID* clsid) override;
  STDMETHODIMP Stop() override;
  STDMETHODIMP Pause() override;
  STDMETHODIMP Run(REFERENCE_TIME start) override;
  STDMETHODIMP GetState(DWORD timeout_ms, FILTER_STATE* state) override;
  STDMETHODIMP SetSyncSource(IReferenceClock* clock) override;
  STDMETHODIMP GetSyncSource(IReferenceClock** clock) override;
  STDMETHODIMP EnumPins(IEnumPins** pins) override;
  STDMETHODIMP FindPin(LPCWSTR id, IPin** pin) override;
  STDMETHODIMP QueryFilterInfo(FILTER_INFO* info) override;
  STDMETHODIMP JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) override;
  STDMETHODIMP QueryVendorInfo(LPWSTR* info) override;

 private:
  friend class TAviAudioWriterPin;

  // With lock_ held.
  HRESULT OpenFile();
  HRESULT WriteChunk(const BYTE* data, long size);
  HRESULT CloseFile();
  bool WriteAt(std::uint32_t offset, const void* data, std::uint32_t size);
  bool Append(const void* data, std::uint32_t size);

  std::atomic<long> refs_{1};
  std::mutex lock_;
  std::wstring file_name_;
  FILTER_STATE state_ = State_Stopped;
  IFilterGraph* graph_ = nullptr;  // not owning: the graph holds the filter
  std::wstring name_;
  TComPtr<IReferenceClock> clock_;
  TComPtr<IPin> connected_;
  TComPtr<IMemAllocator> allocator_;
  virtual_camera::TMediaType type_;
  HANDLE file_ = INVALID_HANDLE_VALUE;
  std::uint32_t size_ = 0;  // bytes written so far
  std::uint32_t data_bytes_ = 0;
  std::uint32_t largest_chunk_ = 0;
  std::vector<std::uint32_t> index_;  // per chunk: offset from 'movi', then length
  TAviAudioWriterPin pin_;
};
#pragma GCC diagnostic pop

}  // namespace capture::windows
