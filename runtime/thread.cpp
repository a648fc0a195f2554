#include "runtime/thread.h"

#include <future>
#include <utility>

#include "runtime/exception.h"
#include "runtime/external_thread.h"

namespace runtime {

TThread::TThread() = default;

TThread::TThread(ExternalTag) : started_(true), external_thread_(true) {
  thread_id_.store(CurrentThreadId());
}

TThread::~TThread() {
  // The handle has waited for the thread (or the thread frees itself after its work): only
  // the system thread's own end may still be outstanding.
  if (handle_.joinable()) {
    if (handle_.get_id() == std::this_thread::get_id()) {
      handle_.detach();
    } else {
      handle_.join();
    }
  }
  RemoveQueuedEvents(this);
}

void TThread::DestroyOwned(TThread* thread) noexcept {
  try {
    thread->Terminate();
  } catch (...) {
    // A failing TerminatedSet must not keep the thread (or its object) alive.
    thread->terminated_.store(true);
  }
  if (thread->started_ && !thread->external_thread_) {
    const bool on_own_thread = thread->handle_.get_id() == std::this_thread::get_id();
    if (on_own_thread || InsideSynchronizedCallOf(thread->ThreadID())) {
      // Waiting here would never end: the thread frees its object once its work is done.
      // The flag is read by the thread after Execute and DoTerminate; it cannot have got there
      // yet (it is this thread, or it waits for the call that is running here).
      thread->free_on_terminate_.store(true);
      return;
    }
    try {
      thread->WaitFor();
    } catch (...) {
      // WaitFor raises only for the cases handled above.
    }
  }
  delete thread;
}

void TThread::Start() {
  if (external_thread_ || started_)
    throw EThread("Thread already started");
  started_ = true;
  // ThreadID is valid once Start has returned (a wait may name the thread at once). A promise,
  // not std::atomic::wait: the cross build's wait can miss its notification and hang.
  std::promise<void> id_known;
  std::future<void> id_ready = id_known.get_future();
  handle_ = std::thread([this, &id_known] {
    thread_id_.store(CurrentThreadId());
    id_known.set_value();
    ThreadMain();
  });
  id_ready.wait();
}

void TThread::ThreadMain() {
  SetCurrentThreadObject(this);
  try {
    Execute();
  } catch (...) {
    fatal_exception_ = std::current_exception();
  }
  try {
    DoTerminate();
  } catch (...) {
  }
  finished_.store(true);
  SetCurrentThreadObject(nullptr);
  if (free_on_terminate_.load()) {
    // The handle was dropped where it could not wait (see DestroyOwned): nobody else refers
    // to the object any more.
    handle_.detach();
    delete this;
    return;
  }
  done_.Signal();
}

void TThread::Terminate() {
  terminated_.store(true);
  TerminatedSet();
}

int TThread::WaitFor() {
  if (external_thread_)
    throw EThread("Cannot wait for an externally created thread");
  if (!started_)
    throw EThread("Cannot wait for a thread that was not started");
  if (handle_.joinable() && handle_.get_id() == std::this_thread::get_id()) {
    throw EThread("A thread cannot wait for itself");
  }
  CheckCanWaitForThread(ThreadID());
  done_.Wait();
  if (handle_.joinable())
    handle_.join();
  return return_value_;
}

void TThread::DoTerminate() {
  if (on_terminate_) {
    TNotifyMethod handler = on_terminate_;
    Synchronize(TThreadProcedure([this, handler] { handler(this); }));
  }
}

TThread* TThread::CurrentThread() {
  return CurrentThreadObject();
}

// The class forms keep the record in the caller's frame also when a thread object is given:
// the object's own record serves only that thread's own calls (instance form), so two threads
// naming the same object can never overwrite each other's pending call.
void TThread::Synchronize(TThread* thread, TThreadMethod method) {
  TSynchronizeRecord record;
  record.FThread = thread;
  record.FMethod = method;
  SynchronizeCall(record);
}

void TThread::Synchronize(TThread* thread, TThreadProcedure procedure) {
  TSynchronizeRecord record;
  record.FThread = thread;
  record.FProcedure = std::move(procedure);
  SynchronizeCall(record);
}

void TThread::Synchronize(TThreadMethod method) {
  synchronize_ = TSynchronizeRecord{this, method, {}, nullptr};
  SynchronizeCall(synchronize_);
}

void TThread::Synchronize(TThreadProcedure procedure) {
  synchronize_ = TSynchronizeRecord{this, {}, std::move(procedure), nullptr};
  SynchronizeCall(synchronize_);
}

void TThread::Queue(TThread* thread, TThreadMethod method) {
  auto record = std::make_unique<TSynchronizeRecord>();
  record->FThread = thread;
  record->FMethod = method;
  QueueCall(std::move(record));
}

void TThread::Queue(TThread* thread, TThreadProcedure procedure) {
  auto record = std::make_unique<TSynchronizeRecord>();
  record->FThread = thread;
  record->FProcedure = std::move(procedure);
  QueueCall(std::move(record));
}

void TThread::Queue(TThreadMethod method) {
  Queue(this, method);
}

void TThread::Queue(TThreadProcedure procedure) {
  Queue(this, std::move(procedure));
}

void TThread::RemoveQueuedEvents(TThread* thread, TThreadMethod method) {
  RemoveQueuedCalls(thread, method);
}

void TThread::RemoveQueuedEvents(TThreadMethod method) {
  RemoveQueuedEvents(nullptr, method);
}

}  // namespace runtime
