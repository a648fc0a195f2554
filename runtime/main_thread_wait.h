#pragma once

#include <functional>

namespace runtime {

// A one-shot completion that the main thread can wait for while it keeps running pending
// main-thread calls (so a thread blocked in TThread::Synchronize can finish meanwhile).
// Signal from any thread; Wait from any thread. The state is guarded by ThreadLock().
// Works also after the main loop has ended; after the call queue has been shut down there is
// nothing left to serve and Wait simply waits.
class TMainThreadWait {
 public:
  TMainThreadWait() = default;
  TMainThreadWait(const TMainThreadWait&) = delete;
  TMainThreadWait& operator=(const TMainThreadWait&) = delete;

  // Marks the work done and wakes every waiter.
  void Signal();
  bool Signalled() const;
  // Returns once signalled. On the main thread, runs pending calls whenever one is added
  // while it waits; it never polls: it sleeps until "call added" or "signalled".
  void Wait();

 private:
  bool signalled_ = false;  // guarded by ThreadLock()
};

// Main-thread wait for blocking work (e.g. stopping a capture pipeline whose threads may be
// waiting in TThread::Synchronize): runs `blocking_work` on a helper thread and serves
// main-thread calls until it has finished; its exception is raised again here (the same
// object). Called on another thread it simply runs the work there.
void RunAndServeMainThread(const std::function<void()>& blocking_work);

}  // namespace runtime
