#include "runtime/main_thread_wait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "runtime/support/runtime_fixture.h"
#include "runtime/support/test_form.h"
#include "runtime/thread.h"

namespace runtime_test {
namespace {

using runtime::CurrentThreadId;
using runtime::MainThreadID;
using runtime::TThread;
using runtime::TThreadProcedure;

class MainThreadWaitTest : public TRuntimeFixture {
 protected:
  // Blocking work like a capture stop: it waits for a worker that is itself blocked in
  // Synchronize (as a renderer thread is during a frame hand-over).
  void StopLikeACamera(std::atomic<std::uint32_t>& call_ran_on) {
    runtime::RunAndServeMainThread([&] {
      std::thread renderer([&] {
        TThread::Synchronize(nullptr, TThreadProcedure([&] { call_ran_on = CurrentThreadId(); }));
      });
      renderer.join();
    });
  }
};

TEST_F(MainThreadWaitTest, ServesCallsOfTheThreadItWaitsFor) {
  std::atomic<std::uint32_t> ran_on{0};
  StopLikeACamera(ran_on);
  EXPECT_EQ(ran_on.load(), MainThreadID());
}

TEST_F(MainThreadWaitTest, ServesCallsAlsoAfterTheMainLoopHasEnded) {
  TTestForm* form = nullptr;
  App().CreateForm(form);
  Platform().PostMessage([&] { App().Terminate(); });
  App().Run();
  ASSERT_TRUE(App().Terminated());
  std::atomic<std::uint32_t> ran_on{0};
  // As the window's destruction handler would, from the exit procedure.
  runtime::AddExitProc([&] { StopLikeACamera(ran_on); });
  runtime::RunExitProcs();
  EXPECT_EQ(ran_on.load(), MainThreadID());
}

TEST_F(MainThreadWaitTest, WorkExceptionIsRaisedAgainAsTheSameObject) {
  const void* thrown = nullptr;
  const void* caught = nullptr;
  try {
    runtime::RunAndServeMainThread([&] {
      try {
        throw runtime::EOSError("stop failed");
      } catch (const runtime::Exception& e) {
        thrown = &e;
        throw;
      }
    });
  } catch (const runtime::EOSError& e) {
    caught = &e;
  }
  ASSERT_NE(thrown, nullptr);
  EXPECT_EQ(caught, thrown);
}

TEST_F(MainThreadWaitTest, CompletionWaitRunsCallsUntilSignalled) {
  runtime::TMainThreadWait done;
  int calls = 0;  // main thread only
  std::thread worker([&] {
    for (int i = 0; i < 3; ++i) {
      TThread::Synchronize(nullptr, TThreadProcedure([&] { ++calls; }));
    }
    done.Signal();
  });
  done.Wait();
  worker.join();
  EXPECT_TRUE(done.Signalled());
  EXPECT_EQ(calls, 3);
}

TEST_F(MainThreadWaitTest, WaitOnAnotherThreadOnlyWaits) {
  runtime::TMainThreadWait done;
  std::atomic<bool> waited{false};
  std::thread waiter([&] {
    done.Wait();
    waited = true;
  });
  done.Signal();
  waiter.join();
  EXPECT_TRUE(waited.load());
}

// After teardown no caller may be left waiting: those still waiting are woken with EThread,
// later callers are refused at once; the main thread itself still runs its own calls.
TEST_F(MainThreadWaitTest, TeardownWakesWaitingCallersAndRefusesNewOnes) {
  std::string waiting_error;
  bool waiting_ran = false;
  std::thread waiting([&] {
    try {
      TThread::Synchronize(nullptr, TThreadProcedure([&] { waiting_ran = true; }));
    } catch (const runtime::EThread& e) {
      waiting_error = e.Message();
    }
  });
  bool queued_ran = false;
  std::thread queuer(
      [&] { TThread::Queue(nullptr, TThreadProcedure([&] { queued_ran = true; })); });
  queuer.join();
  Platform().WaitForWakes(2);
  runtime::DoneThreadModule();
  waiting.join();
  EXPECT_FALSE(waiting_ran);
  EXPECT_EQ(waiting_error, "The main-thread call queue has been shut down");
  EXPECT_FALSE(runtime::CheckSynchronize());
  EXPECT_FALSE(queued_ran) << "pending queued calls are dropped";

  struct Case {
    const char* name;
    std::function<void()> call;
  };
  const Case cases[] = {
      {"Synchronize", [] { TThread::Synchronize(nullptr, TThreadProcedure([] {})); }},
      {"Queue", [] { TThread::Queue(nullptr, TThreadProcedure([] {})); }},
  };
  for (const Case& c : cases) {
    std::string error;
    std::thread late([&] {
      try {
        c.call();
      } catch (const runtime::EThread& e) {
        error = e.Message();
      }
    });
    late.join();
    EXPECT_EQ(error, "The main-thread call queue has been shut down") << c.name;
  }
  int direct = 0;
  TThread::Synchronize(nullptr, TThreadProcedure([&] { ++direct; }));
  EXPECT_EQ(direct, 1);
  // The wait still returns when its work finishes; the late call inside it is refused.
  std::string inside_error;
  runtime::RunAndServeMainThread([&] {
    try {
      TThread::Synchronize(nullptr, TThreadProcedure([] {}));
    } catch (const runtime::EThread& e) {
      inside_error = e.Message();
    }
  });
  EXPECT_FALSE(inside_error.empty());
}

}  // namespace
}  // namespace runtime_test
