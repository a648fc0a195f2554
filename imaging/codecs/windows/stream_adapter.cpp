#include "imaging/codecs/windows/stream_adapter.h"

#include <cstring>
#include <limits>

namespace imaging {

Microsoft::WRL::ComPtr<TStreamAdapter> TStreamAdapter::Create(runtime::TStream& stream) {
  const int64_t position = stream.Position();
  // The new object starts with no reference; the smart pointer takes the first. (Attach is not
  // used: the toolchain's ComPtr::Attach adds a reference of its own.)
  return Microsoft::WRL::ComPtr<TStreamAdapter>(
      new TStreamAdapter(stream, position > 0 ? position : 0));
}

HRESULT TStreamAdapter::QueryInterface(REFIID riid, void** object) {
  if (object == nullptr)
    return E_POINTER;
  if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_ISequentialStream) ||
      IsEqualIID(riid, IID_IStream)) {
    *object = static_cast<IStream*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

ULONG TStreamAdapter::AddRef() {
  return ++ref_count_;
}

ULONG TStreamAdapter::Release() {
  const ULONG count = --ref_count_;
  if (count == 0)
    delete this;
  return count;
}

HRESULT TStreamAdapter::Read(void* buffer, ULONG count, ULONG* read) {
  if (read != nullptr)
    *read = 0;
  if (buffer == nullptr && count > 0)
    return STG_E_INVALIDPOINTER;
  try {
    const int64_t moved = stream_.Read(buffer, count);
    if (moved < 0)
      return STG_E_READFAULT;
    if (read != nullptr)
      *read = static_cast<ULONG>(moved);
    // A short read at the end of the stream is S_FALSE, as a COM stream reports it.
    return static_cast<ULONG>(moved) == count ? S_OK : S_FALSE;
  } catch (...) {
    return STG_E_READFAULT;
  }
}

HRESULT TStreamAdapter::Write(const void* buffer, ULONG count, ULONG* written) {
  if (written != nullptr)
    *written = 0;
  if (buffer == nullptr && count > 0)
    return STG_E_INVALIDPOINTER;
  try {
    const int64_t moved = stream_.Write(buffer, count);
    if (moved < 0) {
      write_failed_ = true;
      return STG_E_WRITEFAULT;
    }
    if (written != nullptr)
      *written = static_cast<ULONG>(moved);
    if (static_cast<ULONG>(moved) == count)
      return S_OK;
    // Fewer bytes than asked for means the medium took no more (a full disk, a failing write).
    write_failed_ = true;
    return STG_E_MEDIUMFULL;
  } catch (...) {
    write_failed_ = true;
    return STG_E_WRITEFAULT;
  }
}

HRESULT TStreamAdapter::Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* new_position) {
  runtime::TSeekOrigin from;
  switch (origin) {
    case STREAM_SEEK_SET:
      from = runtime::TSeekOrigin::Beginning;
      break;
    case STREAM_SEEK_CUR:
      from = runtime::TSeekOrigin::Current;
      break;
    case STREAM_SEEK_END:
      from = runtime::TSeekOrigin::End;
      break;
    default:
      return STG_E_INVALIDFUNCTION;
  }
  try {
    const int64_t offset =
        from == runtime::TSeekOrigin::Beginning ? origin_ + move.QuadPart : move.QuadPart;
    // Nothing before the origin belongs to this stream.
    if (from == runtime::TSeekOrigin::Beginning && offset < origin_)
      return STG_E_INVALIDFUNCTION;
    const int64_t before = stream_.Position();
    const int64_t position = stream_.Seek(offset, from);
    if (position < 0)
      return STG_E_INVALIDFUNCTION;
    if (position < origin_) {
      stream_.Seek(before, runtime::TSeekOrigin::Beginning);
      return STG_E_INVALIDFUNCTION;
    }
    if (new_position != nullptr)
      new_position->QuadPart = static_cast<ULONGLONG>(position - origin_);
    return S_OK;
  } catch (...) {
    return STG_E_INVALIDFUNCTION;
  }
}

HRESULT TStreamAdapter::SetSize(ULARGE_INTEGER new_size) {
  if (new_size.QuadPart > static_cast<ULONGLONG>(std::numeric_limits<int64_t>::max() - origin_)) {
    return STG_E_INVALIDFUNCTION;
  }
  try {
    stream_.SetSize(origin_ + static_cast<int64_t>(new_size.QuadPart));
    return S_OK;
  } catch (...) {
    write_failed_ = true;
    return STG_E_MEDIUMFULL;
  }
}

HRESULT TStreamAdapter::CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) {
  return E_NOTIMPL;
}

HRESULT TStreamAdapter::Commit(DWORD) {
  try {
    if (stream_.Flush())
      return S_OK;
  } catch (...) {
  }
  write_failed_ = true;
  return STG_E_MEDIUMFULL;
}

HRESULT TStreamAdapter::Revert() {
  return E_NOTIMPL;
}

HRESULT TStreamAdapter::LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) {
  return E_NOTIMPL;
}

HRESULT TStreamAdapter::UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) {
  return E_NOTIMPL;
}

HRESULT TStreamAdapter::Stat(STATSTG* stat, DWORD) {
  if (stat == nullptr)
    return STG_E_INVALIDPOINTER;
  std::memset(stat, 0, sizeof(*stat));
  try {
    const int64_t size = stream_.Size() - origin_;
    if (size < 0)
      return STG_E_ACCESSDENIED;
    // No name is given whatever the flags ask: the wrapped stream has none.
    stat->type = STGTY_STREAM;
    stat->cbSize.QuadPart = static_cast<ULONGLONG>(size);
    stat->grfMode = STGM_READWRITE;
    return S_OK;
  } catch (...) {
    return STG_E_ACCESSDENIED;
  }
}

HRESULT TStreamAdapter::Clone(IStream** clone) {
  if (clone != nullptr)
    *clone = nullptr;
  return E_NOTIMPL;
}

}  // namespace imaging
