#pragma once

#if !defined(_WIN32)
#include <condition_variable>
#include <mutex>
#endif

namespace runtime {

// A manual-reset event: once set it stays set (every waiter passes) until reset.
// Any thread may set, reset and wait; a waiter that has seen the event set may destroy it at
// once (SetEvent touches nothing of it afterwards). On Windows it is a kernel event, so that a wait
// can combine it with other kernel objects and the message queue (MsgWaitForMultipleObjects);
// elsewhere the event's own mutex guards its state.
class TEvent {
 public:
  // Raises EOSError when the system refuses the event.
  explicit TEvent(bool initially_set = false);
  TEvent(const TEvent&) = delete;
  TEvent& operator=(const TEvent&) = delete;
  ~TEvent();

  void SetEvent();
  void ResetEvent();
  bool IsSet() const;
  // Waits until the event is set; timeout_ms < 0 waits without limit. True when set.
  bool WaitFor(int timeout_ms = -1);

#if defined(_WIN32)
  // The kernel event (a HANDLE); owned by this object.
  void* NativeHandle() const {
    return handle_;
  }
#endif

 private:
#if defined(_WIN32)
  void* handle_;  // HANDLE, owned
#else
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool set_;  // guarded by mutex_
#endif
};

}  // namespace runtime
