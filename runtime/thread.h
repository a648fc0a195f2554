#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <utility>

#include "runtime/event.h"
#include "runtime/main_thread_wait.h"
#include "runtime/method.h"
#include "runtime/object.h"

namespace runtime {

// The main-thread call queue. Code on any thread hands a method to the main thread:
// `Synchronize` waits until it has run there (its exception is raised again in the caller),
// `Queue` does not wait (its exception is reported through ApplicationHandleException).
//
// Threads: any thread may call Synchronize, Queue, RemoveQueuedEvents and CurrentThread;
// only the main thread (the one that called InitThreadModule) runs CheckSynchronize, and every
// call runs on the main thread. Locks: ThreadLock() guards the pending list, every entry in it,
// every caller's wake-up (one per thread, reused) and the WakeMainThread hook; it is never held
// while a call runs. The list of external thread objects has its own lock, taken inside
// CurrentThread.
//
// After the main loop has ended, calls still run whenever the main thread serves them
// (CheckSynchronize, TMainThreadWait::Wait, RunAndServeMainThread, TThread::WaitFor). Once
// DoneThreadModule has run, new calls from other threads are refused with EThread in the
// caller and callers still waiting are woken with that error: nobody is left waiting.

using TThreadMethod = TMethod<>;
using TThreadProcedure = std::function<void()>;
// The main-thread wake-up hook and the exception hook take the sending object.
using TNotifyMethod = TMethod<TObject*>;

// The operating system's id of the calling thread (seam: runtime/windows, runtime/posix).
std::uint32_t CurrentThreadId();

// Id of the main thread, fixed by InitThreadModule; 0 before.
std::uint32_t MainThreadID();

// Module start-up of the call queue: makes the calling thread the main thread. Must run
// before any other thread uses the queue. Calling it again after DoneThreadModule sets the
// queue up afresh.
void InitThreadModule();
// Module shutdown of the call queue (main thread, last of all). Pending queued calls are
// dropped unrun; callers still waiting in Synchronize are woken with EThread. From then on
// Synchronize and Queue from other threads are refused with EThread ("The main-thread call
// queue has been shut down"), raised in the caller.
void DoneThreadModule();
// True between InitThreadModule and DoneThreadModule.
bool ThreadModuleActive();

// The recursive monitor lock of the queue.
std::recursive_mutex& ThreadLock();
// Set whenever a call is added; reset by CheckSynchronize.
TEvent& SyncEvent();
// Number of calls waiting in the pending list (for tests and diagnostics).
std::size_t SyncListCount();
// Number of thread objects made by CurrentThread for foreign threads.
std::size_t ExternalThreadCount();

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

template <class T>
class TThreadPtr;

// A thread. Derived classes supply Execute. A TThread is started and destroyed only through
// its owner's handle, TThreadPtr (made by MakeThread): destroying or resetting the handle sets
// Terminated and waits for the thread before any part of the object goes, so Execute and
// DoTerminate never run on a half-destroyed object, whatever the derived class declares.
// Execute must look at Terminated() to end when asked.
// The owning thread (usually the main thread) makes, starts and destroys the handle; Execute
// and DoTerminate run on the new thread.
class TThread : public TObject {
 public:
  // One call handed to the main thread.
  struct TSynchronizeRecord {
    TThread* FThread = nullptr;  // not owning; cleared after the call has run
    TThreadMethod FMethod;
    TThreadProcedure FProcedure;
    std::exception_ptr FSynchronizeException;
  };

  TThread();
  TThread(const TThread&) = delete;
  TThread& operator=(const TThread&) = delete;
  ~TThread() override;

  std::string_view ClassName() const override { return "TThread"; }

  // Sets Terminated (Execute is expected to look at it) and calls TerminatedSet.
  void Terminate();
  // Waits until Execute has returned and returns ReturnValue. On the main thread the wait
  // keeps running pending main-thread calls (and, on Windows, lets sent messages through).
  // EThread "Cannot wait for an externally created thread" for external thread objects;
  // EThread when waiting for itself, for a thread never started, or, on the main thread,
  // from inside a call this thread synchronized (it cannot end before that call returns).
  int WaitFor();

  bool Terminated() const { return terminated_.load(); }
  bool Started() const { return started_; }
  bool Finished() const { return finished_.load(); }
  bool ExternalThread() const { return external_thread_; }
  // The system's id of the thread; set once Start has returned.
  std::uint32_t ThreadID() const { return thread_id_.load(); }
  int ReturnValue() const { return return_value_; }
  void SetReturnValue(int value) { return_value_ = value; }
  // The exception that escaped Execute, if any (read after WaitFor).
  std::exception_ptr FatalException() const { return fatal_exception_; }
  // Called on the main thread (through Synchronize) after Execute has returned.
  void SetOnTerminate(TNotifyMethod handler) { on_terminate_ = handler; }

  // The calling thread's thread object; made on first use for threads this class did not
  // start, and freed when that thread ends (or at DoneThreadModule; kept longer while a queued
  // call names it).
  static TThread* CurrentThread();

  // Runs the call on the main thread and returns after it ran; its exception is raised here
  // (the same object). On the main thread the call runs at once. `thread` may be null.
  static void Synchronize(TThread* thread, TThreadMethod method);
  static void Synchronize(TThread* thread, TThreadProcedure procedure);
  // Has the call run on the main thread later and returns at once (on the main thread: runs
  // it at once; its exception then reaches the caller).
  static void Queue(TThread* thread, TThreadMethod method);
  static void Queue(TThread* thread, TThreadProcedure procedure);
  // Drops queued (not waiting) calls not yet taken by the main thread: those of `thread`
  // (when not null) and those of `method` (when set).
  static void RemoveQueuedEvents(TThread* thread, TThreadMethod method = {});
  static void RemoveQueuedEvents(TThreadMethod method);

 protected:
  // The thread's work, on the new thread.
  virtual void Execute() = 0;
  // Runs on the thread after Execute; synchronizes OnTerminate when set.
  virtual void DoTerminate();
  // Called by Terminate after the flag is set.
  virtual void TerminatedSet() {}

  // Instance forms, using this object's own call record.
  void Synchronize(TThreadMethod method);
  void Synchronize(TThreadProcedure procedure);
  void Queue(TThreadMethod method);
  void Queue(TThreadProcedure procedure);

  // For TExternalThread.
  struct ExternalTag {};
  explicit TThread(ExternalTag);

 private:
  template <class T>
  friend class TThreadPtr;

  // Starts the system thread (through TThreadPtr::Start); EThread when already started or
  // external.
  void Start();
  // The handle's end: Terminate, wait, free. When the wait cannot be (called on the thread
  // itself, or on the main thread inside a call the thread synchronized), the thread is left
  // to free its object itself once Execute and DoTerminate have returned.
  static void DestroyOwned(TThread* thread) noexcept;
  void ThreadMain();

  std::atomic<std::uint32_t> thread_id_{0};
  std::thread handle_;
  bool started_ = false;
  std::atomic<bool> terminated_{false};
  std::atomic<bool> finished_{false};
  std::atomic<bool> free_on_terminate_{false};
  int return_value_ = 0;
  TNotifyMethod on_terminate_;
  TSynchronizeRecord synchronize_;
  std::exception_ptr fatal_exception_;
  bool external_thread_ = false;
  TMainThreadWait done_;  // signalled when Execute (and DoTerminate) have returned
};

// The owner's handle of a TThread: owns the object, starts it, and on destruction (or reset)
// terminates the thread and waits for it before the object is freed. Move-only. Made,
// started and destroyed by the owning thread.
template <class T>
class TThreadPtr {
  static_assert(std::is_base_of_v<TThread, T>, "TThreadPtr holds TThread descendants");

 public:
  TThreadPtr() = default;
  TThreadPtr(std::nullptr_t) {}  // NOLINT(google-explicit-constructor): like unique_ptr
  // Takes ownership of a thread that was not started yet.
  explicit TThreadPtr(std::unique_ptr<T> thread) : thread_(thread.release()) {}
  template <class U>
  requires std::is_base_of_v<T, U> TThreadPtr(TThreadPtr<U>&& other)
  noexcept  // NOLINT(google-explicit-constructor)
      : thread_(other.release_for_move()) {}
  TThreadPtr(TThreadPtr&& other) noexcept : thread_(other.release_for_move()) {}
  TThreadPtr& operator=(TThreadPtr&& other) noexcept {
    if (this != &other) {
      reset();
      thread_ = other.release_for_move();
    }
    return *this;
  }
  TThreadPtr(const TThreadPtr&) = delete;
  TThreadPtr& operator=(const TThreadPtr&) = delete;
  ~TThreadPtr() { reset(); }

  // Starts the system thread: Execute runs on it. EThread when already started.
  void Start() { thread_->Start(); }
  // Terminates the thread, waits for it and frees the object (see TThread::DestroyOwned).
  void reset() noexcept {
    if (thread_ != nullptr)
      TThread::DestroyOwned(std::exchange(thread_, nullptr));
  }

  T* get() const { return thread_; }
  T* operator->() const { return thread_; }
  T& operator*() const { return *thread_; }
  explicit operator bool() const { return thread_ != nullptr; }

 private:
  template <class U>
  friend class TThreadPtr;
  T* release_for_move() noexcept { return std::exchange(thread_, nullptr); }

  T* thread_ = nullptr;  // owning (freed through TThread::DestroyOwned)
};

// Makes a thread object owned by its handle; it is not started yet.
template <class T, class... Args>
TThreadPtr<T> MakeThread(Args&&... args) {
  return TThreadPtr<T>(std::make_unique<T>(std::forward<Args>(args)...));
}

// The thread object of a thread that TThread did not start (made by CurrentThread).
class TExternalThread final : public TThread {
 public:
  TExternalThread();
  std::string_view ClassName() const override { return "TExternalThread"; }

 protected:
  void Execute() override {}
};

}  // namespace runtime
