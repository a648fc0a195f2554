#pragma once

// A DirectShow transform filter of ours for cameras that send Motion JPEG where the system has
// no decompressor that connects to the video renderer (Wine): its input pin takes MJPG
// pictures, its output pin sends each as one RGB32 frame (X8R8G8B8, bottom-up rows) of the same
// size. A picture that does not decode, or is of another size, is dropped: nothing is sent for
// it, so the renderer keeps showing the last good frame.
//
// Ownership: COM reference counting; the device makes it for one start and adds it to that
// start's graph, which holds it from then on.
// Threads: the graph's thread (the main thread) calls the filter and its pins (connection and
// state changes); the upstream filter's streaming thread calls the input pin's Receive, which
// copies the picture and queues it, and the flush and end-of-stream calls. Decoding runs on up
// to kDecoders threads of the filter's own (made in Pause, joined in Stop, each with COM as a
// multithreaded apartment and a decoder of its own), so that a large picture's decoding
// overlaps the next one's and the renderer's work; each thread decodes into a buffer of the
// downstream allocator and sends the pictures on in the order they came.
// `lock_` (TSinglePinFilter's, recursive) guards the filter's state and both pins' connections;
// the streaming calls and the decoding threads never take it (the connection does not change
// while streaming). `work_lock_` guards the queue and the fields after it. `streaming_` and
// `flushing_` are atomics read by the streaming calls.
// Frame-sized buffers: the downstream allocator's (kDecoders + 1 asked for: one per decoding
// thread and the one the renderer holds), and each decoding thread's decoded picture before
// its conversion into the buffer.

#include <dshow.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "capture/windows/com/com_ptr.h"
#include "capture/windows/mjpeg/mjpeg_frame_decoder.h"
#include "capture/windows/virtual_camera/media_type.h"
#include "capture/windows/virtual_camera/single_pin.h"
#include "capture/windows/virtual_camera/single_pin_filter.h"

namespace capture::windows {

// COM interfaces have no virtual destructor; objects end through Release.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
class TMjpegDecoderFilter;

// The input pin: MJPG video with a VIDEOINFOHEADER. Its reference count is the filter's.
class TMjpegInputPin final : public virtual_camera::TSinglePin, public IMemInputPin {
 public:
  explicit TMjpegInputPin(TMjpegDecoderFilter& filter);

  STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
  STDMETHODIMP_(ULONG) AddRef() override { return TSinglePin::AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return TSinglePin::Release(); }

  // IPin: the input side; flushing and the end of the stream are passed downstream.
  STDMETHODIMP ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) override;
  STDMETHODIMP QueryAccept(const AM_MEDIA_TYPE* type) override;
  STDMETHODIMP EnumMediaTypes(IEnumMediaTypes** types) override;
  STDMETHODIMP EndOfStream() override;
  STDMETHODIMP BeginFlush() override;
  STDMETHODIMP EndFlush() override;
  STDMETHODIMP NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

  // IMemInputPin: the upstream pin brings its own allocator.
  STDMETHODIMP GetAllocator(IMemAllocator** allocator) override;
  STDMETHODIMP NotifyAllocator(IMemAllocator* allocator, BOOL read_only) override;
  STDMETHODIMP GetAllocatorRequirements(ALLOCATOR_PROPERTIES* props) override;
  STDMETHODIMP Receive(IMediaSample* sample) override;
  STDMETHODIMP ReceiveMultiple(IMediaSample** samples, long count, long* processed) override;
  STDMETHODIMP ReceiveCanBlock() override;

 private:
  friend class TMjpegDecoderFilter;
  friend class TMjpegOutputPin;

  // The pin downstream of the filter, if connected (takes the filter's lock).
  TComPtr<IPin> Downstream();
  // With `work` holding the work lock: waits until every picture queued has been sent or
  // dropped, or the decoding has ended.
  void WaitUntilDrained(std::unique_lock<std::mutex>& work);

  TMjpegDecoderFilter& decoder_;  // not owning: the filter owns the pin
};

// The output pin: RGB32 of the input's size, into the downstream pin's allocator.
class TMjpegOutputPin final : public virtual_camera::TSinglePin {
 public:
  explicit TMjpegOutputPin(TMjpegDecoderFilter& filter);

  STDMETHODIMP Connect(IPin* receive_pin, const AM_MEDIA_TYPE* type) override;
  STDMETHODIMP QueryAccept(const AM_MEDIA_TYPE* type) override;
  STDMETHODIMP EnumMediaTypes(IEnumMediaTypes** types) override;

 private:
  friend class TMjpegDecoderFilter;
  friend class TMjpegInputPin;

  HRESULT DecideAllocator(IMemInputPin& input, long frame_bytes);
  void Disconnected() override;

  TMjpegDecoderFilter& decoder_;  // not owning: the filter owns the pin
  // Connection, besides the base's (the filter's lock; read by Receive while streaming, when
  // the connection cannot change).
  TComPtr<IMemInputPin> input_;
  TComPtr<IMemAllocator> allocator_;
  long buffers_ = 0;  // the allocator's buffer count
};

class TMjpegDecoderFilter final : public virtual_camera::TSinglePinFilter {
 public:
  TMjpegDecoderFilter();
  TMjpegDecoderFilter(const TMjpegDecoderFilter&) = delete;
  TMjpegDecoderFilter& operator=(const TMjpegDecoderFilter&) = delete;
  ~TMjpegDecoderFilter() override;

  // IBaseFilter: both pins ("In", "Out").
  STDMETHODIMP EnumPins(IEnumPins** pins) override;
  STDMETHODIMP FindPin(LPCWSTR id, IPin** pin) override;
  // IMediaFilter
  STDMETHODIMP Stop() override;
  STDMETHODIMP Pause() override;
  STDMETHODIMP Run(REFERENCE_TIME start) override;

  // Pictures decoded and sent on, and pictures dropped (not decodable or of another size),
  // since the filter was made. Any thread.
  std::uint64_t Decoded() const { return decoded_.load(); }
  std::uint64_t Dropped() const { return dropped_.load(); }

  // The RGB32 type sent for an MJPG input type (its size and frame time); empty when the input
  // type is not a usable MJPG one.
  static virtual_camera::TMediaType OutputTypeFor(const AM_MEDIA_TYPE& input);
  // True for MJPG video with a VIDEOINFOHEADER of a size the decoder takes.
  static bool AcceptsInput(const AM_MEDIA_TYPE& type);

 private:
  friend class TMjpegInputPin;
  friend class TMjpegOutputPin;

  static constexpr int kDecoders = 2;

  // A picture received and not yet sent on.
  struct TPicture {
    std::vector<std::uint8_t> jpeg;
    REFERENCE_TIME start = 0;
    REFERENCE_TIME end = 0;
    bool timed = false;
    bool discontinuity = false;
    std::uint64_t number = 0;  // in the order received
  };

  virtual_camera::TSinglePin& Pin() override { return input_pin_; }
  // Receive's work: queues a copy of the picture once a decoding thread is free.
  HRESULT Queue(IMediaSample& in);
  // A decoding thread.
  void DecodeLoop();
  // Decodes `picture` into a buffer of the output allocator; the buffer (null when nothing is
  // to be sent).
  IMediaSample* DecodeIntoBuffer(TMjpegFrameDecoder& decoder, const TPicture& picture);
  // Ends the decoding threads (graph thread).
  void StopDecoding();

  TMjpegInputPin input_pin_;
  TMjpegOutputPin output_pin_;
  std::atomic<bool> streaming_{false};
  std::atomic<bool> flushing_{false};
  std::vector<std::thread> threads_;  // the graph thread's

  std::mutex work_lock_;
  std::condition_variable work_changed_;
  bool working_ = false;  // the decoding threads run
  int decoders_ = 1;      // threads made at the start
  std::deque<TPicture> waiting_;
  int busy_ = 0;                      // pictures being decoded or sent
  std::uint64_t received_ = 0;        // pictures queued since the start
  std::uint64_t sent_ = 0;            // pictures done (sent or dropped) since the start
  HRESULT downstream_result_ = S_OK;  // the first failure of the downstream pin
  // The output rows' pitch in pixels and direction: the connection's, or a later type the
  // renderer attached to a buffer.
  long stride_pixels_ = 0;
  bool bottom_up_ = true;
  std::atomic<std::uint64_t> decoded_{0};
  std::atomic<std::uint64_t> dropped_{0};
};

#pragma GCC diagnostic pop

}  // namespace capture::windows
