// The thread objects of threads TThread did not start: one per thread, gone with the thread.
#include "runtime/external_thread.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "runtime/support/runtime_fixture.h"
#include "runtime/thread.h"

namespace runtime_test {
namespace {

using runtime::TThread;

class ExternalThreadTest : public TRuntimeFixture {};

TEST_F(ExternalThreadTest, CurrentThreadIsOneObjectPerThread) {
  TThread* main_a = TThread::CurrentThread();
  TThread* main_b = TThread::CurrentThread();
  EXPECT_EQ(main_a, main_b);
  EXPECT_TRUE(main_a->ExternalThread());
  EXPECT_EQ(main_a->ThreadID(), runtime::MainThreadID());
  EXPECT_THROW(main_a->WaitFor(), runtime::EThread);
  TThread* other = nullptr;
  std::string wait_message;
  std::thread worker([&] {
    other = TThread::CurrentThread();
    EXPECT_EQ(other, TThread::CurrentThread());
    EXPECT_NE(other, main_a);
    EXPECT_TRUE(other->ExternalThread());
    EXPECT_EQ(other->ThreadID(), runtime::CurrentThreadId());
    EXPECT_EQ(runtime::ExternalThreadCount(), 2u);
    try {
      other->WaitFor();
    } catch (const runtime::EThread& e) {
      wait_message = e.Message();
    }
  });
  worker.join();
  EXPECT_EQ(wait_message, "Cannot wait for an externally created thread");
}

// Threads made by the system (a renderer's, a streaming thread per camera start) come and go;
// each one's object goes with it, unless a queued call of its own still waits to run.
TEST_F(ExternalThreadTest, AForeignThreadsObjectEndsWithItsThreadOnceItsQueuedCallsHaveRun) {
  TThread::CurrentThread();
  const std::size_t before = runtime::ExternalThreadCount();
  for (int i = 0; i < 50; ++i) {
    std::thread worker([] { TThread::Synchronize(nullptr, runtime::TThreadProcedure([] {})); });
    while (runtime::SyncListCount() == 0)  // the worker's call has arrived
      std::this_thread::yield();
    runtime::CheckSynchronize();
    worker.join();
  }
  EXPECT_EQ(runtime::ExternalThreadCount(), before);

  // A call queued by a thread that has ended still runs, and the object it names is alive.
  TThread* sender = nullptr;
  std::uint32_t worker_id = 0;
  std::uint32_t named_id = 0;
  std::thread worker([&] {
    sender = TThread::CurrentThread();
    worker_id = runtime::CurrentThreadId();
    TThread::Queue(sender, runtime::TThreadProcedure([&] { named_id = sender->ThreadID(); }));
  });
  worker.join();
  EXPECT_EQ(runtime::ExternalThreadCount(), before + 1);
  runtime::CheckSynchronize();
  EXPECT_EQ(named_id, worker_id);
}

}  // namespace
}  // namespace runtime_test
