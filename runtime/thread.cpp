#include "runtime/thread.h"

#include <cxxabi.h>

#include <algorithm>
#include <future>
#include <utility>
#include <vector>

#include "runtime/application.h"
#include "runtime/exception.h"
#include "runtime/text.h"

// The module's own handle for the C++ runtime's exit hooks (what the compiler passes for its
// own thread-local destructors).
extern "C" void* __dso_handle;  // NOLINT(bugprone-reserved-identifier)

namespace runtime {

namespace {

// One pending call. A waiting call's entry lives in the caller's frame; a queued call's on
// the heap, freed by whoever takes it out of the list.
struct TSyncProc {
  TThread::TSynchronizeRecord* SyncRec = nullptr;            // not owning (see OwnedRecord)
  std::unique_ptr<TThread::TSynchronizeRecord> OwnedRecord;  // a queued call's heap record
  bool Queued = false;
  std::uint32_t CallerID = 0;  // the thread that made the call
  TEvent* Wake = nullptr;      // not owning; waiting calls only: the caller's wake-up
  std::exception_ptr Refusal;  // set when the queue was torn down
};

// One slot of the pending list: a waiting call's entry lives in its caller's frame, a queued
// call's entry is owned by the slot (and freed with it).
struct TSyncSlot {
  TSyncProc* entry;  // not owning when `owned` is empty
  std::unique_ptr<TSyncProc> owned;
};
using TSyncList = std::vector<TSyncSlot>;

enum class TQueueStatus { NotSetUp, Active, ShutDown };

// Process-wide state of the call queue. `lock` guards status, sync_list, every entry,
// wake_main_thread, spare_wakes; external_lock guards external_threads.
struct TQueueState {
  std::recursive_mutex lock;
  std::condition_variable_any serve_condition;
  TEvent sync_event;
  std::atomic<std::uint32_t> main_thread_id{0};
  std::atomic<std::uint64_t> generation{1};
  TQueueStatus status = TQueueStatus::NotSetUp;
  std::unique_ptr<TSyncList> sync_list;
  TNotifyMethod wake_main_thread;
  std::vector<std::unique_ptr<TEvent>> spare_wakes;  // waiting calls' wake-ups not in use
  std::mutex external_lock;
  std::vector<std::unique_ptr<TThread>> external_threads;

  ~TQueueState() {
    std::vector<std::unique_ptr<TThread>> threads;
    {
      std::lock_guard<std::mutex> guard(external_lock);
      threads.swap(external_threads);
    }
  }
};

TQueueState& State() {
  static TQueueState state;
  return state;
}

void ReleaseExternalThread(TThread* thread, std::uint64_t generation);

// What a foreign thread's end releases: its latest object. Kept on the heap and handed to the
// C++ runtime's thread-exit hook, not held by a thread-local object with a destructor: under
// the Windows toolchain such destructors may run after the thread-local storage has been
// freed, and would read freed memory.
struct TExternalEnd {
  TThread* thread = nullptr;  // not owning; null when the thread has no object to release
  std::uint64_t generation = 0;
};

// The thread-exit hook: a foreign thread that ends takes its object with it (threads made and
// ended by the system, a renderer's or a streaming thread per camera start, would otherwise add
// one each).
void EndExternalThread(void* record) {
  const std::unique_ptr<TExternalEnd> end(static_cast<TExternalEnd*>(record));
  if (end->thread != nullptr)
    ReleaseExternalThread(end->thread, end->generation);
}

// The calling thread's thread object. External objects are valid only for the queue
// generation that made them (they are freed at teardown, or when their thread ends).
// Trivially destructible: nothing of it is read at the thread's end.
struct TCurrentThreadSlot {
  TThread* thread = nullptr;  // not owning
  bool external = false;
  std::uint64_t generation = 0;
  TExternalEnd* end = nullptr;  // owned by the thread-exit hook once one is registered

  void Set(TThread* object, bool is_external, std::uint64_t made_in) {
    thread = object;
    external = is_external;
    generation = made_in;
    if (end != nullptr) {
      end->thread = is_external ? object : nullptr;
      end->generation = made_in;
    }
  }
  // Registers the thread-exit hook on the first external object of the thread.
  void WatchEnd() {
    if (end != nullptr)
      return;
    auto record = std::make_unique<TExternalEnd>();
    if (__cxxabiv1::__cxa_thread_atexit(&EndExternalThread, record.get(), &__dso_handle) == 0)
      end = record.release();
  }
};
thread_local TCurrentThreadSlot current_thread_slot;

// The callers of the waiting calls the main thread is running right now, outermost first
// (a call may enter a message loop that runs further calls). Main thread only.
std::vector<std::uint32_t>& RunningSynchronizedCallers() {
  static std::vector<std::uint32_t> callers;
  return callers;
}

// Marks a waiting call's caller as "its call is on the main thread's stack" while it runs.
class TRunningCallScope {
 public:
  explicit TRunningCallScope(const TSyncProc& entry) : active_(!entry.Queued) {
    if (active_)
      RunningSynchronizedCallers().push_back(entry.CallerID);
  }
  TRunningCallScope(const TRunningCallScope&) = delete;
  TRunningCallScope& operator=(const TRunningCallScope&) = delete;
  ~TRunningCallScope() {
    if (active_)
      RunningSynchronizedCallers().pop_back();
  }

 private:
  bool active_;
};

bool OnMainThread() {
  const std::uint32_t main_id = State().main_thread_id.load();
  return main_id != 0 && CurrentThreadId() == main_id;
}

void RunRecord(const TThread::TSynchronizeRecord& record) {
  if (record.FMethod) {
    record.FMethod();
  } else if (record.FProcedure) {
    record.FProcedure();
  }
}

[[noreturn]] void RaiseRefused(TQueueStatus status) {
  if (status == TQueueStatus::NotSetUp) {
    throw EThread("The main-thread call queue has not been set up");
  }
  throw EThread("The main-thread call queue has been shut down");
}

// Appends an entry under the lock, signals SyncEvent, wakes the main thread and (for a
// waiting call) sleeps until the main thread has run it. Caller holds `lock`.
void AddEntry(TQueueState& s, TSyncSlot slot) {
  TSyncProc& entry = *slot.entry;
  if (!s.sync_list)
    s.sync_list = std::make_unique<TSyncList>();
  s.sync_list->push_back(std::move(slot));
  s.sync_event.SetEvent();
  s.serve_condition.notify_all();
  if (s.wake_main_thread)
    s.wake_main_thread(entry.SyncRec->FThread);
}

// The wake-ups of waiting calls: a caller takes a spare one (or makes one) for its call and
// gives it back once woken, both under `lock`; the main thread sets it under `lock` and touches
// it no more, so by the time the caller holds `lock` again the wake-up is free for the next
// call of any thread. Making a wake-up per call cost more than the rest of a round trip on some
// systems; keeping one per thread in thread-local storage left its event behind when the
// thread ended under the Windows toolchain, whose thread-local destructors may run after the
// storage has been freed (a renderer's thread per camera start). At most kSpareWakes are kept.
constexpr std::size_t kSpareWakes = 16;

std::unique_ptr<TEvent> TakeWake(TQueueState& s) {
  if (s.spare_wakes.empty())
    return std::make_unique<TEvent>();
  std::unique_ptr<TEvent> wake = std::move(s.spare_wakes.back());
  s.spare_wakes.pop_back();
  return wake;
}

void SynchronizeRecord(TThread::TSynchronizeRecord& record) {
  if (OnMainThread()) {
    RunRecord(record);
    return;
  }
  TThread::CurrentThread();  // a foreign thread gets its object on its first call
  TQueueState& s = State();
  TSyncProc entry;
  entry.SyncRec = &record;
  entry.CallerID = CurrentThreadId();
  std::unique_ptr<TEvent> wake;
  {
    std::lock_guard<std::recursive_mutex> lock(s.lock);
    if (s.status != TQueueStatus::Active)
      RaiseRefused(s.status);
    wake = TakeWake(s);
    wake->ResetEvent();
    entry.Wake = wake.get();
    AddEntry(s, TSyncSlot{&entry, nullptr});
  }
  // Set by the main thread only after it wrote the call's outcome (the exception, a refusal);
  // the event orders this thread's reads after those writes.
  wake->WaitFor();
  {
    std::lock_guard<std::recursive_mutex> lock(s.lock);
    if (s.spare_wakes.size() < kSpareWakes)
      s.spare_wakes.push_back(std::move(wake));
  }
  if (entry.Refusal)
    std::rethrow_exception(entry.Refusal);
  if (record.FSynchronizeException) {
    std::exception_ptr e = std::exchange(record.FSynchronizeException, nullptr);
    std::rethrow_exception(e);
  }
}

void QueueRecord(std::unique_ptr<TThread::TSynchronizeRecord> record) {
  if (OnMainThread()) {
    RunRecord(*record);  // the record is freed on the way out, also when the call raised
    return;
  }
  TThread::CurrentThread();
  TQueueState& s = State();
  auto entry = std::make_unique<TSyncProc>();
  entry->Queued = true;
  entry->CallerID = CurrentThreadId();
  entry->SyncRec = record.get();
  entry->OwnedRecord = std::move(record);
  std::unique_lock<std::recursive_mutex> lock(s.lock);
  if (s.status != TQueueStatus::Active)
    RaiseRefused(s.status);
  TSyncProc* raw = entry.get();
  AddEntry(s, TSyncSlot{raw, std::move(entry)});
}

}  // namespace

std::uint32_t MainThreadID() {
  return State().main_thread_id.load();
}

void InitThreadModule() {
  TQueueState& s = State();
  std::lock_guard<std::recursive_mutex> lock(s.lock);
  s.main_thread_id.store(CurrentThreadId());
  s.status = TQueueStatus::Active;
  s.sync_event.ResetEvent();
}

void DoneThreadModule() {
  TQueueState& s = State();
  std::vector<std::unique_ptr<TThread>> threads;
  {
    std::lock_guard<std::recursive_mutex> lock(s.lock);
    s.status = TQueueStatus::ShutDown;
    // Queued calls are dropped unrun (freed with the list).
    std::unique_ptr<TSyncList> pending = std::move(s.sync_list);
    if (pending) {
      for (TSyncSlot& slot : *pending) {
        TSyncProc* entry = slot.entry;
        if (!entry->Queued) {
          // Nobody will run it any more: wake the caller with the refusal instead of
          // leaving it waiting for ever.
          try {
            throw EThread("The main-thread call queue has been shut down");
          } catch (...) {
            entry->Refusal = std::current_exception();
          }
          entry->Wake->SetEvent();
        }
      }
    }
    s.sync_event.ResetEvent();
    s.wake_main_thread = {};
    s.generation.fetch_add(1);
    s.serve_condition.notify_all();
  }
  {
    std::lock_guard<std::mutex> guard(s.external_lock);
    threads.swap(s.external_threads);
  }
  // The main thread's own object (if it has one) was just freed with the list.
  current_thread_slot.Set(nullptr, false, 0);
}

bool ThreadModuleActive() {
  TQueueState& s = State();
  std::lock_guard<std::recursive_mutex> lock(s.lock);
  return s.status == TQueueStatus::Active;
}

std::recursive_mutex& ThreadLock() {
  return State().lock;
}

TEvent& SyncEvent() {
  return State().sync_event;
}

std::condition_variable_any& MainThreadServeCondition() {
  return State().serve_condition;
}

std::size_t SyncListCount() {
  TQueueState& s = State();
  std::lock_guard<std::recursive_mutex> lock(s.lock);
  return s.sync_list ? s.sync_list->size() : 0;
}

namespace {

// Frees the object of a foreign thread that is ending, unless its generation's queue is gone
// (teardown freed it) or a queued call still names it (teardown frees it then).
void ReleaseExternalThread(TThread* thread, std::uint64_t generation) {
  TQueueState& s = State();
  if (s.generation.load() != generation)
    return;
  std::unique_ptr<TThread> released;
  {
    std::lock_guard<std::recursive_mutex> lock(s.lock);
    if (s.sync_list) {
      for (const TSyncSlot& slot : *s.sync_list) {
        if (slot.entry->SyncRec->FThread == thread)
          return;
      }
    }
    std::lock_guard<std::mutex> guard(s.external_lock);
    auto& threads = s.external_threads;
    auto it =
        std::find_if(threads.begin(), threads.end(),
                     [thread](const std::unique_ptr<TThread>& t) { return t.get() == thread; });
    if (it == threads.end())
      return;
    released = std::move(*it);
    threads.erase(it);
  }
}

}  // namespace

std::size_t ExternalThreadCount() {
  TQueueState& s = State();
  std::lock_guard<std::mutex> guard(s.external_lock);
  return s.external_threads.size();
}

void SetWakeMainThread(TNotifyMethod hook) {
  TQueueState& s = State();
  std::lock_guard<std::recursive_mutex> lock(s.lock);
  s.wake_main_thread = hook;
}

void ClearWakeMainThread(TNotifyMethod hook) {
  TQueueState& s = State();
  std::lock_guard<std::recursive_mutex> lock(s.lock);
  if (s.wake_main_thread == hook)
    s.wake_main_thread = {};
}

TNotifyMethod WakeMainThread() {
  TQueueState& s = State();
  std::lock_guard<std::recursive_mutex> lock(s.lock);
  return s.wake_main_thread;
}

bool CheckSynchronize(int timeout_ms) {
  TQueueState& s = State();
  {
    std::lock_guard<std::recursive_mutex> lock(s.lock);
    if (s.status != TQueueStatus::Active)
      return false;
  }
  const std::uint32_t id = CurrentThreadId();
  if (id != s.main_thread_id.load()) {
    throw EThread(Format("CheckSynchronize called from thread $%x, which is NOT the main thread",
                         static_cast<unsigned>(id)));
  }
  if (timeout_ms > 0) {
    if (s.sync_event.WaitFor(timeout_ms))
      s.sync_event.ResetEvent();
  } else {
    s.sync_event.ResetEvent();
  }
  std::unique_lock<std::recursive_mutex> lock(s.lock);
  std::unique_ptr<TSyncList> taken = std::move(s.sync_list);
  const bool result = taken && !taken->empty();
  if (!taken)
    return false;
  std::size_t next = 0;
  while (next < taken->size()) {
    TSyncSlot& slot = (*taken)[next++];
    TSyncProc* entry = slot.entry;
    lock.unlock();
    try {
      const TRunningCallScope running(*entry);
      RunRecord(*entry->SyncRec);
    } catch (...) {
      if (!entry->Queued) {
        entry->SyncRec->FSynchronizeException = std::current_exception();
      } else if (ApplicationHandleException) {
        // The report must not strand the calls still in the taken list.
        try {
          ApplicationHandleException(entry->SyncRec->FThread);
        } catch (...) {
        }
      }
    }
    lock.lock();
    entry->SyncRec->FThread = nullptr;
    if (entry->Queued) {
      slot.owned.reset();  // frees record (and its procedure) and entry
    } else {
      entry->Wake->SetEvent();  // the caller may return at once: the entry is not touched again
    }
  }
  return result;
}

bool InsideSynchronizedCallOf(std::uint32_t thread_id) {
  if (!OnMainThread())
    return false;
  const std::vector<std::uint32_t>& callers = RunningSynchronizedCallers();
  return std::find(callers.begin(), callers.end(), thread_id) != callers.end();
}

void CheckCanWaitForThread(std::uint32_t thread_id) {
  if (InsideSynchronizedCallOf(thread_id)) {
    throw EThread(
        Format("Cannot wait for thread $%x from inside a call it synchronized: the thread "
               "cannot end before that call returns",
               static_cast<unsigned>(thread_id)));
  }
}

// ---- TThread ----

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
  current_thread_slot.Set(this, false, 0);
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
  current_thread_slot.Set(nullptr, false, 0);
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
  TQueueState& s = State();
  TCurrentThreadSlot& slot = current_thread_slot;
  const std::uint64_t generation = s.generation.load();
  if (slot.thread != nullptr && (!slot.external || slot.generation == generation)) {
    return slot.thread;
  }
  auto made = std::make_unique<TExternalThread>();
  TThread* raw = made.get();
  {
    std::lock_guard<std::mutex> guard(s.external_lock);
    s.external_threads.push_back(std::move(made));
  }
  slot.WatchEnd();
  slot.Set(raw, true, generation);
  return raw;
}

// The class forms keep the record in the caller's frame also when a thread object is given:
// the object's own record serves only that thread's own calls (instance form), so two threads
// naming the same object can never overwrite each other's pending call.
void TThread::Synchronize(TThread* thread, TThreadMethod method) {
  TSynchronizeRecord record;
  record.FThread = thread;
  record.FMethod = method;
  SynchronizeRecord(record);
}

void TThread::Synchronize(TThread* thread, TThreadProcedure procedure) {
  TSynchronizeRecord record;
  record.FThread = thread;
  record.FProcedure = std::move(procedure);
  SynchronizeRecord(record);
}

void TThread::Synchronize(TThreadMethod method) {
  synchronize_ = TSynchronizeRecord{this, method, {}, nullptr};
  SynchronizeRecord(synchronize_);
}

void TThread::Synchronize(TThreadProcedure procedure) {
  synchronize_ = TSynchronizeRecord{this, {}, std::move(procedure), nullptr};
  SynchronizeRecord(synchronize_);
}

void TThread::Queue(TThread* thread, TThreadMethod method) {
  auto record = std::make_unique<TSynchronizeRecord>();
  record->FThread = thread;
  record->FMethod = method;
  QueueRecord(std::move(record));
}

void TThread::Queue(TThread* thread, TThreadProcedure procedure) {
  auto record = std::make_unique<TSynchronizeRecord>();
  record->FThread = thread;
  record->FProcedure = std::move(procedure);
  QueueRecord(std::move(record));
}

void TThread::Queue(TThreadMethod method) {
  Queue(this, method);
}

void TThread::Queue(TThreadProcedure procedure) {
  Queue(this, std::move(procedure));
}

void TThread::RemoveQueuedEvents(TThread* thread, TThreadMethod method) {
  TQueueState& s = State();
  std::lock_guard<std::recursive_mutex> lock(s.lock);
  if (!s.sync_list)
    return;
  TSyncList& list = *s.sync_list;
  for (std::size_t i = list.size(); i-- > 0;) {
    TSyncProc* entry = list[i].entry;
    if (!entry->Queued)
      continue;  // waiting calls are never removed
    const bool by_thread = thread != nullptr && entry->SyncRec->FThread == thread;
    const bool by_method = method && entry->SyncRec->FMethod == method;
    if (by_thread || by_method) {
      list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));  // frees the queued call
    }
  }
}

void TThread::RemoveQueuedEvents(TThreadMethod method) {
  RemoveQueuedEvents(nullptr, method);
}

TExternalThread::TExternalThread() : TThread(ExternalTag{}) {}

}  // namespace runtime
