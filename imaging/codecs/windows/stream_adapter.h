#pragma once

#include <objidl.h>
#include <windows.h>
#include <wrl/client.h>

#include <atomic>

#include "runtime/stream.h"

namespace imaging {

// A COM stream (IStream) that reads, writes and seeks through a runtime::TStream it does not
// own, so the imaging component can encode into and decode from the system's own streams.
// The COM stream starts where the wrapped stream stood when the adapter was made: its
// position 0 is that position, so an encoder that seeks back to 0 to write a header writes at
// the caller's position and keeps the bytes before it. Read, Write, Seek, SetSize and Stat
// are served; Commit flushes the wrapped stream (it has no
// transaction of its own); the remaining methods answer E_NOTIMPL. An exception raised by
// the wrapped stream never crosses the COM boundary: it becomes a failure code.
// Made, used and released by one thread, the thread that owns the wrapped stream; only the
// reference count is atomic. The wrapped stream must outlive every reference to the adapter.
// COM interfaces have no virtual destructor by design: objects end through Release.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
class TStreamAdapter final : public IStream {
 public:
  // A new adapter over `stream` (not owning) from its current position on, holding the one
  // reference returned.
  static Microsoft::WRL::ComPtr<TStreamAdapter> Create(runtime::TStream& stream);

  // True once a write, a size change or a flush of the wrapped stream has failed. Some encoders
  // do not pass such failures on, so the caller asks here as well.
  bool WriteFailed() const { return write_failed_; }

  TStreamAdapter(const TStreamAdapter&) = delete;
  TStreamAdapter& operator=(const TStreamAdapter&) = delete;

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

  // ISequentialStream
  HRESULT STDMETHODCALLTYPE Read(void* buffer, ULONG count, ULONG* read) override;
  HRESULT STDMETHODCALLTYPE Write(const void* buffer, ULONG count, ULONG* written) override;

  // IStream
  HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER move, DWORD origin,
                                 ULARGE_INTEGER* new_position) override;
  HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER new_size) override;
  HRESULT STDMETHODCALLTYPE CopyTo(IStream* target, ULARGE_INTEGER count, ULARGE_INTEGER* read,
                                   ULARGE_INTEGER* written) override;
  HRESULT STDMETHODCALLTYPE Commit(DWORD flags) override;
  HRESULT STDMETHODCALLTYPE Revert() override;
  HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER count,
                                       DWORD lock_type) override;
  HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER count,
                                         DWORD lock_type) override;
  HRESULT STDMETHODCALLTYPE Stat(STATSTG* stat, DWORD flags) override;
  HRESULT STDMETHODCALLTYPE Clone(IStream** clone) override;

 private:
  TStreamAdapter(runtime::TStream& stream, int64_t origin) : stream_(stream), origin_(origin) {}
  ~TStreamAdapter() = default;

  runtime::TStream& stream_;  // not owning
  const int64_t origin_;      // the wrapped stream's position that is position 0 here
  bool write_failed_ = false;
  std::atomic<ULONG> ref_count_{0};
};
#pragma GCC diagnostic pop

}  // namespace imaging
