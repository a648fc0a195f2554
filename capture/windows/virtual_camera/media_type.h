#pragma once

// Media-type helpers of the virtual camera's filter layer: an owning AM_MEDIA_TYPE and the one
// type an instance sends. Any thread; a TMediaType is not shared between threads.

#include <dshow.h>

#include "capture/windows/virtual_camera/virtual_camera_config.h"

namespace capture::virtual_camera {

// Frees the format block and the unknown of `type`, leaving the struct itself.
void FreeMediaTypeContents(AM_MEDIA_TYPE& type);
// Deep copy of `from` into `to` (whose contents must be free); E_OUTOFMEMORY on failure.
HRESULT CopyMediaTypeContents(AM_MEDIA_TYPE& to, const AM_MEDIA_TYPE& from);
// A CoTaskMemAlloc'ed deep copy, for callers that free it with DeleteMediaType's rules.
AM_MEDIA_TYPE* NewMediaTypeCopy(const AM_MEDIA_TYPE& from);
void DeleteMediaTypeCopy(AM_MEDIA_TYPE* type);

// An AM_MEDIA_TYPE that owns its format block.
class TMediaType {
 public:
  TMediaType();
  explicit TMediaType(const AM_MEDIA_TYPE& from);
  TMediaType(const TMediaType& other);
  TMediaType& operator=(const TMediaType& other);
  ~TMediaType();

  const AM_MEDIA_TYPE& Get() const { return type_; }
  AM_MEDIA_TYPE& Get() { return type_; }
  bool Empty() const { return type_.majortype == GUID_NULL; }

 private:
  AM_MEDIA_TYPE type_;
};

// The type an instance sends: MEDIATYPE_Video, RGB32 (bottom-up, as DIBs are), YUY2, NV12 or
// MJPG (pictures of varying length), a VIDEOINFOHEADER with the size and frame duration; or
// MEDIATYPE_Audio, PCM, a WAVEFORMATEX.
TMediaType MediaTypeFor(const TVirtualCameraFormat& format);
// True when `type` describes exactly what `format` sends (fields left GUID_NULL in `type`
// match anything, as a partial type in Connect may leave them).
bool MatchesFormat(const AM_MEDIA_TYPE& type, const TVirtualCameraFormat& format);

}  // namespace capture::virtual_camera
