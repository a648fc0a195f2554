// The main-thread call queue: waiting and queued calls from other threads, their order,
// exceptions and removal.
#include "runtime/main_thread_call_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "runtime/error_reporting.h"
#include "runtime/support/function_thread.h"
#include "runtime/support/runtime_fixture.h"
#include "runtime/text.h"
#include "runtime/thread.h"

namespace runtime_test {
namespace {

using runtime::CheckSynchronize;
using runtime::CurrentThreadId;
using runtime::MainThreadID;
using runtime::TThread;
using runtime::TThreadMethod;
using runtime::TThreadProcedure;

struct TCounter {
  int hits = 0;
  std::uint32_t ran_on = 0;
  void Hit() {
    ++hits;
    ran_on = CurrentThreadId();
  }
};

class CallQueueTest : public TRuntimeFixture {};

TEST_F(CallQueueTest, SynchronizeFromAWorkerBlocksUntilTheMainThreadRunsIt) {
  TCounter counter;
  std::atomic<bool> returned{false};
  std::thread worker([&] {
    TThread::Synchronize(nullptr, TThreadMethod::Bind<&TCounter::Hit>(&counter));
    returned = true;
  });
  Platform().WaitForWakes(1);  // the call is in the list and the wake-up was sent
  EXPECT_FALSE(returned.load()) << "returned before the main thread ran the call";
  EXPECT_EQ(runtime::SyncListCount(), 1u);
  EXPECT_TRUE(runtime::SyncEvent().IsSet());
  EXPECT_TRUE(CheckSynchronize());
  worker.join();
  EXPECT_TRUE(returned.load());
  EXPECT_EQ(counter.hits, 1);
  EXPECT_EQ(counter.ran_on, MainThreadID());
  EXPECT_FALSE(runtime::SyncEvent().IsSet());
  EXPECT_FALSE(CheckSynchronize()) << "nothing left";
}

TEST_F(CallQueueTest, WakeUpArrivesThroughThePlatformMessage) {
  std::atomic<std::uint32_t> ran_on{0};
  std::thread worker([&] {
    TThread::Synchronize(nullptr, TThreadProcedure([&] { ran_on = CurrentThreadId(); }));
  });
  Platform().WaitForWakes(1);
  EXPECT_TRUE(App().HandleMessage()) << "the wake-up message runs the call";
  worker.join();
  EXPECT_EQ(ran_on.load(), MainThreadID());
}

struct RaiseCase {
  const char* name;
  std::function<void()> raise;
};

class SynchronizeExceptionTest : public TRuntimeFixture,
                                 public ::testing::WithParamInterface<RaiseCase> {};

TEST_P(SynchronizeExceptionTest, IsRaisedAgainInTheCallerAsTheSameObjectWithoutABox) {
  const void* thrown = nullptr;
  const void* caught = nullptr;
  std::thread worker([&] {
    try {
      TThread::Synchronize(nullptr, TThreadProcedure([&] {
                             try {
                               GetParam().raise();
                             } catch (const std::exception& e) {
                               thrown = &e;
                               throw;
                             }
                           }));
    } catch (const std::exception& e) {
      caught = &e;
    }
  });
  Platform().WaitForWakes(1);
  CheckSynchronize();
  worker.join();
  ASSERT_NE(thrown, nullptr);
  EXPECT_EQ(caught, thrown);
  EXPECT_TRUE(Platform().Boxes().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Raised, SynchronizeExceptionTest,
    ::testing::Values(RaiseCase{"Abort", [] { throw runtime::EAbort("abort"); }},
                      RaiseCase{"Exception", [] { throw runtime::EInvalidOperation("failed"); }},
                      RaiseCase{"StdException", [] { throw std::runtime_error("std"); }}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(CallQueueTest, SynchronizeOnTheMainThreadRunsAtOnceWithoutQueueingOrWaking) {
  TCounter counter;
  TThread::Synchronize(nullptr, TThreadMethod::Bind<&TCounter::Hit>(&counter));
  TThread::Synchronize(TThread::CurrentThread(), TThreadMethod::Bind<&TCounter::Hit>(&counter));
  EXPECT_EQ(counter.hits, 2);
  EXPECT_EQ(Platform().WakeCount(), 0);
  EXPECT_FALSE(runtime::SyncEvent().IsSet());
  EXPECT_THROW(TThread::Synchronize(
                   nullptr, TThreadProcedure([] { throw runtime::EConvertError("direct"); })),
               runtime::EConvertError);
}

TEST_F(CallQueueTest, QueueReturnsAtOnceAndItsExceptionShowsTheBoxWithTheThreadAsSender) {
  std::atomic<bool> ran{false};
  runtime::TObject* sender = nullptr;
  TFunctionThread thread([](TFunctionThread&) {});  // never started: the call's thread object
  std::thread worker([&] {
    TThread::Queue(&thread, TThreadProcedure([&] {
      ran = true;
      throw runtime::EInvalidOperation("queued failure");
    }));
  });
  worker.join();  // returns although nothing has run the call
  EXPECT_FALSE(ran.load());
  App().SetOnException([&](runtime::TObject* s, const runtime::Exception& e) {
    sender = s;
    App().ShowException(e);
  });
  EXPECT_TRUE(CheckSynchronize());
  EXPECT_TRUE(ran.load());
  EXPECT_EQ(sender, &thread);
  ASSERT_EQ(Platform().Boxes().size(), 1u);
  EXPECT_EQ(Platform().Boxes()[0].text, "queued failure.");
}

TEST_F(CallQueueTest, QueueOnTheMainThreadRunsInsideTheCall) {
  int runs = 0;
  TThread::Queue(nullptr, TThreadProcedure([&] { ++runs; }));
  EXPECT_EQ(runs, 1);
  EXPECT_THROW(
      TThread::Queue(nullptr, TThreadProcedure([] { throw runtime::EInvalidOperation("x"); })),
      runtime::EInvalidOperation);
  EXPECT_EQ(runtime::SyncListCount(), 0u);
}

TEST_F(CallQueueTest, FailingQueuedCallWithoutReporterIsDroppedAndTheOthersRun) {
  runtime::TMethod<runtime::TObject*> saved = runtime::ApplicationHandleException;
  runtime::ApplicationHandleException = {};
  int after = 0;
  std::thread worker([&] {
    TThread::Queue(nullptr, TThreadProcedure([] { throw runtime::EInvalidOperation("lost"); }));
    TThread::Queue(nullptr, TThreadProcedure([&] { ++after; }));
  });
  worker.join();
  EXPECT_TRUE(CheckSynchronize());
  runtime::ApplicationHandleException = saved;
  EXPECT_EQ(after, 1);
  EXPECT_TRUE(Platform().Boxes().empty());
}

TEST_F(CallQueueTest, RemoveQueuedEventsByThreadAndByMethodSparesWaitingCalls) {
  TCounter by_thread, by_method, kept, waiting;
  TFunctionThread owner([](TFunctionThread&) {});  // never started: just an identity
  std::thread queuer([&] {
    TThread::Queue(&owner, TThreadMethod::Bind<&TCounter::Hit>(&by_thread));
    TThread::Queue(nullptr, TThreadMethod::Bind<&TCounter::Hit>(&by_method));
    TThread::Queue(nullptr, TThreadMethod::Bind<&TCounter::Hit>(&kept));
  });
  queuer.join();
  std::thread waiter(
      [&] { TThread::Synchronize(nullptr, TThreadMethod::Bind<&TCounter::Hit>(&by_method)); });
  Platform().WaitForWakes(4);
  ASSERT_EQ(runtime::SyncListCount(), 4u);
  TThread::RemoveQueuedEvents(&owner);
  TThread::RemoveQueuedEvents(TThreadMethod::Bind<&TCounter::Hit>(&by_method));
  EXPECT_EQ(runtime::SyncListCount(), 2u);
  EXPECT_TRUE(CheckSynchronize());
  waiter.join();
  EXPECT_EQ(by_thread.hits, 0);
  EXPECT_EQ(by_method.hits, 1) << "only the waiting call of that method ran";
  EXPECT_EQ(kept.hits, 1);
}

TEST_F(CallQueueTest, TwoWorkersCallsRunInListOrderAndEachWakesAfterItsOwn) {
  std::vector<int> order;  // main thread only
  std::atomic<bool> first_ran{false};
  std::atomic<bool> woke_after_own{false};
  std::thread first([&] {
    TThread::Synchronize(nullptr, TThreadProcedure([&] {
                           order.push_back(1);
                           first_ran = true;
                         }));
    woke_after_own = first_ran.load();
  });
  Platform().WaitForWakes(1);
  std::thread second(
      [&] { TThread::Synchronize(nullptr, TThreadProcedure([&] { order.push_back(2); })); });
  Platform().WaitForWakes(2);
  EXPECT_TRUE(CheckSynchronize());
  first.join();
  second.join();
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  EXPECT_TRUE(woke_after_own.load());
}

TEST_F(CallQueueTest, TwoThreadsNamingTheSameThreadObjectKeepTheirOwnCalls) {
  TFunctionThread shared([](TFunctionThread&) {});  // never started: only named by callers
  TCounter first, second;
  std::thread a(
      [&] { TThread::Synchronize(&shared, TThreadMethod::Bind<&TCounter::Hit>(&first)); });
  Platform().WaitForWakes(1);
  std::thread b(
      [&] { TThread::Synchronize(&shared, TThreadMethod::Bind<&TCounter::Hit>(&second)); });
  Platform().WaitForWakes(2);
  EXPECT_TRUE(CheckSynchronize());
  a.join();
  b.join();
  EXPECT_EQ(first.hits, 1);
  EXPECT_EQ(second.hits, 1);
}

TEST_F(CallQueueTest, CheckSynchronizeFromAWorkerRaisesEThreadNamingItsIdInHex) {
  std::string message;
  std::uint32_t id = 0;
  std::thread worker([&] {
    id = CurrentThreadId();
    try {
      CheckSynchronize();
    } catch (const runtime::EThread& e) {
      message = e.Message();
    }
  });
  worker.join();
  EXPECT_EQ(message, runtime::Format("CheckSynchronize called from thread $%x, which is NOT the "
                                     "main thread",
                                     static_cast<unsigned>(id)));
}

}  // namespace
}  // namespace runtime_test
