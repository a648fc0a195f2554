#pragma once

// A small DirectShow renderer of ours that records 16-bit PCM audio into an AVI file: one input
// pin; the file is made by Create, before the graph runs (an existing one is replaced), every
// sample becomes a chunk of the file's one audio stream (TAviFileWriter), and the headers and
// the index are completed when it stops. The audio input's recording uses it (the system's AVI
// multiplexer of some platforms takes video only).
//
// Threads: the graph's thread connects, starts and stops the filter; the upstream streaming
// thread calls Receive. `lock_` (TSinglePinFilter's) guards the state, the connection and the
// file.

#include <dshow.h>

#include <memory>
#include <string>

#include "capture/windows/avi_file_writer.h"
#include "capture/windows/com/com_ptr.h"
#include "capture/windows/file_byte_sink.h"
#include "capture/windows/virtual_camera/single_pin.h"
#include "capture/windows/virtual_camera/single_pin_filter.h"

namespace capture::windows {

class TAviAudioWriter;

// COM interfaces have no virtual destructor; objects end through Release.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

// The writer's input pin; its reference count is the writer's.
class TAviAudioWriterPin final : public virtual_camera::TSinglePin, public IMemInputPin {
 public:
  explicit TAviAudioWriterPin(TAviAudioWriter& writer);

  STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
  STDMETHODIMP_(ULONG) AddRef() override { return TSinglePin::AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return TSinglePin::Release(); }

  // IPin: takes 16-bit PCM (MEDIATYPE_Audio, WAVEFORMATEX) only.
  STDMETHODIMP ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) override;
  STDMETHODIMP QueryAccept(const AM_MEDIA_TYPE* type) override;
  STDMETHODIMP EnumMediaTypes(IEnumMediaTypes** types) override;

  // IMemInputPin: no allocator of its own; every sample is written as it comes.
  STDMETHODIMP GetAllocator(IMemAllocator** allocator) override;
  STDMETHODIMP NotifyAllocator(IMemAllocator* allocator, BOOL read_only) override;
  STDMETHODIMP GetAllocatorRequirements(ALLOCATOR_PROPERTIES* properties) override;
  STDMETHODIMP Receive(IMediaSample* sample) override;
  STDMETHODIMP ReceiveMultiple(IMediaSample** samples, long count, long* processed) override;
  STDMETHODIMP ReceiveCanBlock() override;

  // The connection's audio format (the filter's lock; connected).
  TAviAudioFormat Format() const;

 private:
  void Disconnected() override { allocator_.Reset(); }

  TAviAudioWriter& writer_;           // not owning: the writer owns the pin
  TComPtr<IMemAllocator> allocator_;  // the filter's lock
};

class TAviAudioWriter final : public virtual_camera::TSinglePinFilter {
 public:
  // Records into `file_name` (UTF-16).
  explicit TAviAudioWriter(std::wstring file_name);
  // Makes the file, once connected (its headers need the format); a failure (the code of the
  // file system) is best known before the graph runs.
  HRESULT Create();
  TAviAudioWriter(const TAviAudioWriter&) = delete;
  TAviAudioWriter& operator=(const TAviAudioWriter&) = delete;
  ~TAviAudioWriter() override;

  // IMediaFilter: a start makes the file when Create has not; a stop completes it.
  STDMETHODIMP Stop() override;
  STDMETHODIMP Pause() override;
  STDMETHODIMP Run(REFERENCE_TIME start) override;

 private:
  friend class TAviAudioWriterPin;

  virtual_camera::TSinglePin& Pin() override { return pin_; }

  // Pause or Run: makes the file first when leaving Stopped without one.
  HRESULT Start(FILTER_STATE to);
  // With lock_ held.
  HRESULT OpenFile();
  HRESULT WriteChunk(const BYTE* data, long size);
  HRESULT CloseFile();

  std::wstring file_name_;
  TFileByteSink file_;
  std::unique_ptr<TAviFileWriter> avi_;  // while the file is open
  TAviAudioWriterPin pin_;
};
#pragma GCC diagnostic pop

}  // namespace capture::windows
