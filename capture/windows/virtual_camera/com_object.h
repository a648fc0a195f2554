#pragma once

// Reference counting of the virtual camera's COM objects, and the count of live objects and
// server locks that DllCanUnloadNow answers from. Any thread.

#include <unknwn.h>

#include <atomic>

namespace capture::virtual_camera {

// Objects and LockServer(TRUE) calls alive in this binary (the DLL, or a program using the
// filter layer).
std::atomic<long>& ModuleReferences();

// A COM reference count starting at 1 (the creator's reference). Counts the object in
// ModuleReferences for its lifetime.
class TRefCount {
 public:
  TRefCount() { ++ModuleReferences(); }
  TRefCount(const TRefCount&) = delete;
  TRefCount& operator=(const TRefCount&) = delete;
  ~TRefCount() { --ModuleReferences(); }

  ULONG AddRef() { return static_cast<ULONG>(++count_); }
  // Deletes `self` when the last reference goes.
  template <typename T>
  ULONG Release(T* self) {
    const long left = --count_;
    if (left == 0)
      delete self;
    return static_cast<ULONG>(left);
  }

 private:
  std::atomic<long> count_{1};
};

// One step of a QueryInterface: when `iid` names interface I, hands out `as` with a new
// reference. Chain with ||; the caller clears *out first and answers E_NOINTERFACE when none
// matched.
template <typename I>
bool Offer(REFIID iid, I* as, void** out) {
  if (iid != __uuidof(I))
    return false;
  as->AddRef();
  *out = as;
  return true;
}

}  // namespace capture::virtual_camera
