#pragma once

#include <exception>
#include <utility>

namespace runtime {

// C++ exceptions must not unwind through the system's frames (window procedures and timer
// callbacks are called from inside DispatchMessageW or a modal loop). A callback runs its body
// through GuardCallback, which keeps what escapes; the main loop raises it again with
// RaisePendingCallbackException right after DispatchMessageW has returned. Per thread: the
// callbacks and the loop run on the thread that owns the windows.

// Stores `exception` for the calling thread (an earlier one not yet raised is kept).
void KeepCallbackException(std::exception_ptr exception);
// Raises and clears the kept exception of the calling thread, if any.
void RaisePendingCallbackException();

template <typename F>
void GuardCallback(F&& body) noexcept {
  try {
    std::forward<F>(body)();
  } catch (...) {
    KeepCallbackException(std::current_exception());
  }
}

}  // namespace runtime
