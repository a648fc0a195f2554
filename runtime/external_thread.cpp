#include "runtime/external_thread.h"

#include <cxxabi.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "runtime/main_thread_call_queue.h"

// The module's own handle for the C++ runtime's exit hooks (what the compiler passes for its
// own thread-local destructors).
extern "C" void* __dso_handle;  // NOLINT(bugprone-reserved-identifier)

namespace runtime {

namespace {

// Every TExternalThread ever made and not yet freed. `lock` guards `threads`. Objects are
// valid only for the generation that made them: DoneThreadModule frees them all and starts a
// new one.
struct TExternalThreads {
  std::mutex lock;
  std::vector<std::unique_ptr<TThread>> threads;
  std::atomic<std::uint64_t> generation{1};

  TExternalThreads() {
    // The objects freed below take their queued calls out of the call queue: make sure the
    // queue is there first, so that it is destroyed after this at the process's end.
    ThreadLock();
  }
  TExternalThreads(const TExternalThreads&) = delete;
  TExternalThreads& operator=(const TExternalThreads&) = delete;
  ~TExternalThreads() {
    std::vector<std::unique_ptr<TThread>> freed;
    {
      std::lock_guard<std::mutex> guard(lock);
      freed.swap(threads);
    }
  }
};

TExternalThreads& Registry() {
  static TExternalThreads registry;
  return registry;
}

// Frees the object of a foreign thread that is ending, unless its generation is gone
// (teardown freed it) or a call in the pending list still names it (teardown frees it then).
void ReleaseExternalThread(TThread* thread, std::uint64_t generation) {
  TExternalThreads& r = Registry();
  if (r.generation.load() != generation)
    return;
  std::unique_ptr<TThread> released;
  {
    // Held across the look at the pending list and the removal: no call naming the object
    // can be added in between.
    std::lock_guard<std::recursive_mutex> lock(ThreadLock());
    if (PendingCallNames(thread))
      return;
    std::lock_guard<std::mutex> guard(r.lock);
    auto& threads = r.threads;
    auto it =
        std::find_if(threads.begin(), threads.end(),
                     [thread](const std::unique_ptr<TThread>& t) { return t.get() == thread; });
    if (it == threads.end())
      return;
    released = std::move(*it);
    threads.erase(it);
  }
}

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

// The calling thread's thread object. External objects are valid only for the generation that
// made them (they are freed at teardown, or when their thread ends). Trivially destructible:
// nothing of it is read at the thread's end.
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

}  // namespace

TExternalThread::TExternalThread() : TThread(ExternalTag{}) {}

std::size_t ExternalThreadCount() {
  TExternalThreads& r = Registry();
  std::lock_guard<std::mutex> guard(r.lock);
  return r.threads.size();
}

TThread* CurrentThreadObject() {
  TExternalThreads& r = Registry();
  TCurrentThreadSlot& slot = current_thread_slot;
  const std::uint64_t generation = r.generation.load();
  if (slot.thread != nullptr && (!slot.external || slot.generation == generation)) {
    return slot.thread;
  }
  auto made = std::make_unique<TExternalThread>();
  TThread* raw = made.get();
  {
    std::lock_guard<std::mutex> guard(r.lock);
    r.threads.push_back(std::move(made));
  }
  slot.WatchEnd();
  slot.Set(raw, true, generation);
  return raw;
}

void SetCurrentThreadObject(TThread* thread) {
  current_thread_slot.Set(thread, false, 0);
}

void ReleaseExternalThreads() {
  TExternalThreads& r = Registry();
  std::vector<std::unique_ptr<TThread>> freed;
  r.generation.fetch_add(1);
  {
    std::lock_guard<std::mutex> guard(r.lock);
    freed.swap(r.threads);
  }
  // The calling thread's own object (if it has one) goes with the others.
  current_thread_slot.Set(nullptr, false, 0);
}

}  // namespace runtime
