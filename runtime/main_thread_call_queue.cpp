#include "runtime/main_thread_call_queue.h"

#include <algorithm>
#include <atomic>
#include <utility>
#include <vector>

#include "runtime/error_reporting.h"
#include "runtime/exception.h"
#include "runtime/external_thread.h"
#include "runtime/text.h"
#include "runtime/thread.h"

namespace runtime {

namespace {

// One pending call. A waiting call's entry lives in the caller's frame; a queued call's on
// the heap, freed by whoever takes it out of the list.
struct TSyncProc {
  TSynchronizeRecord* SyncRec = nullptr;            // not owning (see OwnedRecord)
  std::unique_ptr<TSynchronizeRecord> OwnedRecord;  // a queued call's heap record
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

// The wake-ups of waiting calls: a caller takes a spare one (or makes one) for its call and
// gives it back once woken, both under ThreadLock; the main thread sets it under ThreadLock
// and touches it no more, so by the time the caller holds ThreadLock again the wake-up is free
// for the next call of any thread. Making a wake-up per call cost more than the rest of a
// round trip on some systems; keeping one per thread in thread-local storage left its event
// behind when the thread ended under the Windows toolchain, whose thread-local destructors may
// run after the storage has been freed (a renderer's thread per camera start). At most
// kSpareWakes are kept.
constexpr std::size_t kSpareWakes = 16;

// Process-wide state of the call queue. `lock` guards status, sync_list, every entry,
// wake_main_thread and spare_wakes.
struct TMainThreadCallQueue {
  std::recursive_mutex lock;
  std::condition_variable_any serve_condition;
  TEvent sync_event;
  std::atomic<std::uint32_t> main_thread_id{0};
  TQueueStatus status = TQueueStatus::NotSetUp;
  std::unique_ptr<TSyncList> sync_list;
  TNotifyMethod wake_main_thread;
  std::vector<std::unique_ptr<TEvent>> spare_wakes;  // waiting calls' wake-ups not in use

  std::unique_ptr<TEvent> TakeWake() {
    if (spare_wakes.empty())
      return std::make_unique<TEvent>();
    std::unique_ptr<TEvent> wake = std::move(spare_wakes.back());
    spare_wakes.pop_back();
    return wake;
  }
  void GiveBackWake(std::unique_ptr<TEvent> wake) {
    if (spare_wakes.size() < kSpareWakes)
      spare_wakes.push_back(std::move(wake));
  }
};

TMainThreadCallQueue& State() {
  static TMainThreadCallQueue state;
  return state;
}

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

void RunRecord(const TSynchronizeRecord& record) {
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

// Appends an entry under the lock, signals SyncEvent and wakes the main thread. Caller holds
// `lock`.
void AddEntry(TMainThreadCallQueue& s, TSyncSlot slot) {
  TSyncProc& entry = *slot.entry;
  if (!s.sync_list)
    s.sync_list = std::make_unique<TSyncList>();
  s.sync_list->push_back(std::move(slot));
  s.sync_event.SetEvent();
  s.serve_condition.notify_all();
  if (s.wake_main_thread)
    s.wake_main_thread(entry.SyncRec->FThread);
}

}  // namespace

void SynchronizeCall(TSynchronizeRecord& record) {
  if (OnMainThread()) {
    RunRecord(record);
    return;
  }
  TThread::CurrentThread();  // a foreign thread gets its object on its first call
  TMainThreadCallQueue& s = State();
  TSyncProc entry;
  entry.SyncRec = &record;
  entry.CallerID = CurrentThreadId();
  std::unique_ptr<TEvent> wake;
  {
    std::lock_guard<std::recursive_mutex> lock(s.lock);
    if (s.status != TQueueStatus::Active)
      RaiseRefused(s.status);
    wake = s.TakeWake();
    wake->ResetEvent();
    entry.Wake = wake.get();
    AddEntry(s, TSyncSlot{&entry, nullptr});
  }
  // Set by the main thread only after it wrote the call's outcome (the exception, a refusal);
  // the event orders this thread's reads after those writes.
  wake->WaitFor();
  {
    std::lock_guard<std::recursive_mutex> lock(s.lock);
    s.GiveBackWake(std::move(wake));
  }
  if (entry.Refusal)
    std::rethrow_exception(entry.Refusal);
  if (record.FSynchronizeException) {
    std::exception_ptr e = std::exchange(record.FSynchronizeException, nullptr);
    std::rethrow_exception(e);
  }
}

void QueueCall(std::unique_ptr<TSynchronizeRecord> record) {
  if (OnMainThread()) {
    RunRecord(*record);  // the record is freed on the way out, also when the call raised
    return;
  }
  TThread::CurrentThread();
  TMainThreadCallQueue& s = State();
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

void RemoveQueuedCalls(const TThread* thread, TThreadMethod method) {
  TMainThreadCallQueue& s = State();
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

bool PendingCallNames(const TThread* thread) {
  TMainThreadCallQueue& s = State();
  std::lock_guard<std::recursive_mutex> lock(s.lock);
  if (!s.sync_list)
    return false;
  return std::any_of(s.sync_list->begin(), s.sync_list->end(), [thread](const TSyncSlot& slot) {
    return slot.entry->SyncRec->FThread == thread;
  });
}

std::uint32_t MainThreadID() {
  return State().main_thread_id.load();
}

void InitThreadModule() {
  TMainThreadCallQueue& s = State();
  std::lock_guard<std::recursive_mutex> lock(s.lock);
  s.main_thread_id.store(CurrentThreadId());
  s.status = TQueueStatus::Active;
  s.sync_event.ResetEvent();
}

void DoneThreadModule() {
  TMainThreadCallQueue& s = State();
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
    s.serve_condition.notify_all();
  }
  ReleaseExternalThreads();
}

bool ThreadModuleActive() {
  TMainThreadCallQueue& s = State();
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
  TMainThreadCallQueue& s = State();
  std::lock_guard<std::recursive_mutex> lock(s.lock);
  return s.sync_list ? s.sync_list->size() : 0;
}

void SetWakeMainThread(TNotifyMethod hook) {
  TMainThreadCallQueue& s = State();
  std::lock_guard<std::recursive_mutex> lock(s.lock);
  s.wake_main_thread = hook;
}

void ClearWakeMainThread(TNotifyMethod hook) {
  TMainThreadCallQueue& s = State();
  std::lock_guard<std::recursive_mutex> lock(s.lock);
  if (s.wake_main_thread == hook)
    s.wake_main_thread = {};
}

TNotifyMethod WakeMainThread() {
  TMainThreadCallQueue& s = State();
  std::lock_guard<std::recursive_mutex> lock(s.lock);
  return s.wake_main_thread;
}

bool CheckSynchronize(int timeout_ms) {
  TMainThreadCallQueue& s = State();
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

}  // namespace runtime
