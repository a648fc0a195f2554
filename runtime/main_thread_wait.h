#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "runtime/event.h"

namespace runtime {

// A one-shot completion that the main thread can wait for while it keeps running pending
// main-thread calls (so a thread blocked in TThread::Synchronize can finish meanwhile) and,
// on Windows, lets messages sent from other threads through (so a thread blocked in
// SendMessage to a main-thread window can finish too). It never polls: it sleeps until it is
// signalled, a call is added, or (Windows) a message is sent to the thread.
// Signal from any thread; Wait from any thread (off the main thread it only waits). Works
// also after the main loop has ended; after the call queue has been shut down there is
// nothing left to serve and Wait simply waits.
class TMainThreadWait {
 public:
  TMainThreadWait() = default;
  TMainThreadWait(const TMainThreadWait&) = delete;
  TMainThreadWait& operator=(const TMainThreadWait&) = delete;

  // Marks the work done and wakes every waiter. Nothing of this object is touched after the
  // waiter may see it signalled (the waiter may destroy it at once).
  void Signal();
  bool Signalled() const;
  // Returns once signalled.
  void Wait();

 private:
  TEvent done_;
};

// Main-thread wait for blocking work (e.g. stopping a capture pipeline whose threads may be
// waiting in TThread::Synchronize or in SendMessage): runs `blocking_work` on a helper thread
// and serves the main thread as TMainThreadWait does until it has finished; its exception is
// raised again here (the same object). `waited_threads` are the ids of the threads the work
// waits for: called on the main thread from inside a call one of them synchronized, it raises
// EThread at once instead of waiting for ever (see CheckCanWaitForThread). Called on another
// thread it simply runs the work there.
void RunAndServeMainThread(const std::function<void()>& blocking_work,
                           const std::vector<std::uint32_t>& waited_threads = {});

// The system's part of a main-thread wait: blocks until `own` or the call queue's SyncEvent is
// set; on Windows also when a message is sent to the thread, which it lets through before it
// returns. Main thread only (runtime/windows, runtime/posix).
void SleepOnMainThread(const TEvent& own);

}  // namespace runtime
