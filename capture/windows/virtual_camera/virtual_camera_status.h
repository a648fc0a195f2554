#pragma once

// A private interface of the virtual camera's filter for tests and benchmarks: how many
// samples the current run has delivered downstream (accepted by the next filter), with a
// wait for a count. Any thread.

#include <unknwn.h>

namespace capture::virtual_camera {

// {562D53B5-A3DD-4BEB-9EF3-AE4DF775EB05}
inline constexpr IID IID_IVirtualCameraStatus = {
    0x562d53b5, 0xa3dd, 0x4beb, {0x9e, 0xf3, 0xae, 0x4d, 0xf7, 0x75, 0xeb, 0x05}};

// COM interfaces have no virtual destructor; objects end through Release.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
class IVirtualCameraStatus : public IUnknown {
 public:
  // Samples delivered since the filter last left Stopped.
  virtual HRESULT STDMETHODCALLTYPE GetDelivered(ULONG* samples) = 0;
  // Returns S_OK once at least `samples` have been delivered, S_FALSE when `timeout_ms` passed
  // first (a guard against a hang).
  virtual HRESULT STDMETHODCALLTYPE WaitDelivered(ULONG samples, DWORD timeout_ms) = 0;
};
#pragma GCC diagnostic pop

}  // namespace capture::virtual_camera
