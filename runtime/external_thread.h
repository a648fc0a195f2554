#pragma once

#include <cstddef>
#include <string_view>

#include "runtime/thread.h"

namespace runtime {

// The records of threads that TThread did not start (the main thread, a renderer's or a
// streaming thread per camera start): each gets a TExternalThread on its first call of
// CurrentThread, Synchronize or Queue.
//
// Threads: an object is made on the thread it stands for (CurrentThread) and freed when that
// thread ends (on it, from the C++ runtime's thread-exit hook), unless a call in the pending
// list still names it; what is left is freed by DoneThreadModule (main thread) or at the
// process's end. Locks: the registry's own lock guards the list of objects (ExternalThreads);
// where ThreadLock is held as well (a foreign thread's end) ThreadLock is taken first. The
// generation that tells current objects from freed ones is atomic; the calling thread's
// current-object slot is thread-local and needs no lock.

// The thread object of a thread that TThread did not start (made by CurrentThread).
class TExternalThread final : public TThread {
 public:
  TExternalThread();
  std::string_view ClassName() const override { return "TExternalThread"; }

 protected:
  void Execute() override {}
};

// Number of thread objects made by CurrentThread for foreign threads.
std::size_t ExternalThreadCount();

// The calling thread's thread object (TThread::CurrentThread): the TThread whose Execute runs
// on it, else its TExternalThread, made on first use.
TThread* CurrentThreadObject();
// Marks the calling thread as the one `thread` runs (null once its work has returned).
void SetCurrentThreadObject(TThread* thread);
// Module shutdown (DoneThreadModule, main thread): frees every TExternalThread; a foreign
// thread that asks again afterwards gets a new one.
void ReleaseExternalThreads();

}  // namespace runtime
