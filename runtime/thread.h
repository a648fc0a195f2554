#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <string_view>
#include <thread>
#include <type_traits>
#include <utility>

#include "runtime/main_thread_call_queue.h"
#include "runtime/main_thread_wait.h"
#include "runtime/object.h"

namespace runtime {

// A thread object and its owner's handle. Its Synchronize and Queue hand calls to the main
// thread through the main-thread call queue (main_thread_call_queue.h, which says which thread
// runs what and which lock guards the queue); threads TThread did not start get their objects
// from external_thread.h.
//
// Threads: the owning thread (usually the main thread) makes, starts and destroys the handle;
// Execute and DoTerminate run on the new thread; Terminate, Terminated, Finished and ThreadID
// may be read from any thread (atomics). ReturnValue and FatalException are read by the owner
// after WaitFor; the object's own call record is used only by its own thread.

template <class T>
class TThreadPtr;

// A thread. Derived classes supply Execute. A TThread is started and destroyed only through
// its owner's handle, TThreadPtr (made by MakeThread): destroying or resetting the handle sets
// Terminated and waits for the thread before any part of the object goes, so Execute and
// DoTerminate never run on a half-destroyed object, whatever the derived class declares.
// Execute must look at Terminated() to end when asked.
class TThread : public TObject {
 public:
  // One call handed to the main thread.
  using TSynchronizeRecord = runtime::TSynchronizeRecord;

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

}  // namespace runtime
