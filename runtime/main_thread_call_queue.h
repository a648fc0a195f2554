#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>

#include "runtime/event.h"
#include "runtime/method.h"
#include "runtime/object.h"

namespace runtime {

// The main-thread call queue. Code on any thread hands a method to the main thread:
// `Synchronize` waits until it has run there (its exception is raised again in the caller),
// `Queue` does not wait (its exception is reported through ApplicationHandleException).
// TThread's Synchronize, Queue and RemoveQueuedEvents are the way in; the calls below serve
// the main thread, the platform's wake-up and the waits that keep the main thread serving.
//
// Threads: any thread may call Synchronize, Queue, RemoveQueuedEvents and CurrentThread;
// only the main thread (the one that called InitThreadModule) runs CheckSynchronize, and every
// call runs on the main thread. Locks: ThreadLock() guards the pending list, every entry in it,
// every caller's wake-up (a pool of them, reused) and the WakeMainThread hook; it is never held
// while a call runs. The foreign threads' objects have their own lock (external_thread.h),
// taken inside CurrentThread and, at a foreign thread's end, inside ThreadLock.
//
// After the main loop has ended, calls still run whenever the main thread serves them
// (CheckSynchronize, TMainThreadWait::Wait, RunAndServeMainThread, TThread::WaitFor). Once
// DoneThreadModule has run, new calls from other threads are refused with EThread in the
// caller and callers still waiting are woken with that error: nobody is left waiting.

class TThread;

using TThreadMethod = TMethod<>;
using TThreadProcedure = std::function<void()>;
// The main-thread wake-up hook and the exception hook take the sending object.
using TNotifyMethod = TMethod<TObject*>;

// One call handed to the main thread (also known as TThread::TSynchronizeRecord).
struct TSynchronizeRecord {
  TThread* FThread = nullptr;  // not owning; cleared after the call has run
  TThreadMethod FMethod;
  TThreadProcedure FProcedure;
  std::exception_ptr FSynchronizeException;
};

// The operating system's id of the calling thread (seam: runtime/windows, runtime/linux).
std::uint32_t CurrentThreadId();

// Id of the main thread, fixed by InitThreadModule; 0 before.
std::uint32_t MainThreadID();

// Module start-up of the call queue: makes the calling thread the main thread. Must run
// before any other thread uses the queue. Calling it again after DoneThreadModule sets the
// queue up afresh.
void InitThreadModule();
// Module shutdown of the call queue (main thread, last of all). Pending queued calls are
// dropped unrun; callers still waiting in Synchronize are woken with EThread; the foreign
// threads' objects are freed. From then on Synchronize and Queue from other threads are
// refused with EThread ("The main-thread call queue has been shut down"), raised in the caller.
void DoneThreadModule();
// True between InitThreadModule and DoneThreadModule.
bool ThreadModuleActive();

// The recursive monitor lock of the queue.
std::recursive_mutex& ThreadLock();
// Set whenever a call is added; reset by CheckSynchronize.
TEvent& SyncEvent();
// Number of calls waiting in the pending list (for tests and diagnostics).
std::size_t SyncListCount();

// The wake-up hook, called (with ThreadLock held) after a call has been added. The platform
// sets it at creation and clears it at destruction; clearing only succeeds while it still
// holds `hook` (so that a later platform's hook survives an earlier one's destruction).
void SetWakeMainThread(TNotifyMethod hook);
void ClearWakeMainThread(TNotifyMethod hook);
TNotifyMethod WakeMainThread();

// Notified (under ThreadLock) whenever a call is added and whenever a TMainThreadWait is
// signalled; main-thread waits sleep on it with ThreadLock.
std::condition_variable_any& MainThreadServeCondition();

// Main thread only: runs every pending call, oldest first; true when at least one ran.
// With timeout_ms > 0 first waits up to that long for SyncEvent. Raises EThread when called
// from another thread.
bool CheckSynchronize(int timeout_ms = 0);

// Main thread only: raises EThread when the calling thread is running, somewhere on its
// stack, a waiting (Synchronize'd) call made by thread `thread_id`. That thread cannot go on
// before the call returns, so waiting for it there would never end.
void CheckCanWaitForThread(std::uint32_t thread_id);
// True when the calling thread is the main thread and is running, somewhere on its stack, a
// waiting call made by thread `thread_id`.
bool InsideSynchronizedCallOf(std::uint32_t thread_id);

// TThread's way in (see TThread::Synchronize, Queue and RemoveQueuedEvents). Any thread.
void SynchronizeCall(TSynchronizeRecord& record);
void QueueCall(std::unique_ptr<TSynchronizeRecord> record);
void RemoveQueuedCalls(const TThread* thread, TThreadMethod method);
// True when a call in the pending list names `thread`. The caller holds ThreadLock (so that
// the answer holds until it lets go).
bool PendingCallNames(const TThread* thread);

}  // namespace runtime
