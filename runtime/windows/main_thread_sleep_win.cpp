#include <windows.h>

#include "runtime/exception.h"
#include "runtime/main_thread_call_queue.h"
#include "runtime/main_thread_wait.h"
#include "runtime/text.h"

namespace runtime {

// Sleeps on the wait's own event and the call queue's event, and wakes for messages sent to
// this thread (QS_SENDMESSAGE): a thread blocked in SendMessage to one of the main thread's
// windows gets its answer here. The PeekMessageW delivers the sent messages only; it removes
// and looks at no posted message, so the main loop's later WaitMessage still sees those as
// new.
void SleepOnMainThread(const TEvent& own) {
  HANDLE handles[2] = {own.NativeHandle(), SyncEvent().NativeHandle()};
  const DWORD woken = MsgWaitForMultipleObjects(2, handles, FALSE, INFINITE, QS_SENDMESSAGE);
  if (woken == WAIT_OBJECT_0 + 2) {
    MSG msg;
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
  } else if (woken == WAIT_FAILED) {
    throw EOSError(Format("MsgWaitForMultipleObjects failed (system error %lu)",
                          static_cast<unsigned long>(GetLastError())));
  }
}

}  // namespace runtime
