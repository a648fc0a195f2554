#include "runtime/thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "runtime/event.h"
#include "runtime/external_thread.h"
#include "runtime/main_thread_wait.h"
#include "runtime/support/function_thread.h"
#include "runtime/support/runtime_fixture.h"
#include "runtime/text.h"

namespace runtime_test {
namespace {

using runtime::CheckSynchronize;
using runtime::CurrentThreadId;
using runtime::MainThreadID;
using runtime::TEvent;
using runtime::TThread;
using runtime::TThreadProcedure;

class ThreadTest : public TRuntimeFixture {};

TEST_F(ThreadTest, ThreadWaitForOnTheMainThreadServesItsCalls) {
  std::uint32_t sync_ran_on = 0;
  std::uint32_t terminate_ran_on = 0;
  runtime::TObject* terminate_sender = nullptr;
  auto thread = runtime::MakeThread<TFunctionThread>([&](TFunctionThread& self) {
    EXPECT_EQ(TThread::CurrentThread(), &self);
    EXPECT_FALSE(self.ExternalThread());
    self.Synchronize(TThreadProcedure([&] { sync_ran_on = CurrentThreadId(); }));
    self.SetReturnValue(7);
  });
  struct TTerminateLog {
    std::uint32_t* ran_on;
    runtime::TObject** sender;
    void OnTerminate(runtime::TObject* s) {
      *ran_on = CurrentThreadId();
      *sender = s;
    }
  } log{&terminate_ran_on, &terminate_sender};
  thread->SetOnTerminate(runtime::TNotifyMethod::Bind<&TTerminateLog::OnTerminate>(&log));
  thread.Start();
  EXPECT_EQ(thread->WaitFor(), 7);  // would dead-lock if the wait did not serve calls
  EXPECT_EQ(sync_ran_on, MainThreadID());
  EXPECT_EQ(terminate_ran_on, MainThreadID());
  EXPECT_EQ(terminate_sender, thread.get());
  EXPECT_TRUE(thread->Finished());
  EXPECT_EQ(runtime::ExternalThreadCount(), 0u);
}

TEST_F(ThreadTest, ExceptionEscapingExecuteIsKeptAsFatalException) {
  auto thread = runtime::MakeThread<TFunctionThread>(
      [](TFunctionThread&) { throw runtime::EOSError("thread died"); });
  thread.Start();
  thread->WaitFor();
  ASSERT_TRUE(thread->FatalException());
  EXPECT_THROW(std::rethrow_exception(thread->FatalException()), runtime::EOSError);
  EXPECT_THROW(thread.Start(), runtime::EThread);
}

// ---- Lifetime: a thread is started and destroyed through its owner's handle ----------------

// A thread as a user would write it: Execute works on members of the derived part and calls a
// virtual of its own, and the class declares no destructor. Where it ran is recorded outside
// the object, which may be gone when the test looks.
class TWorkerThread : public TThread {
 public:
  struct TLog {
    std::atomic<std::uint32_t> ran_on{0};
    std::atomic<int> calls{0};
    TEvent running;
  };
  TWorkerThread(TLog& log, bool synchronize, bool run_once)
      : log_(log), synchronize_(synchronize), run_once_(run_once) {}
  std::string_view ClassName() const override { return "TWorkerThread"; }

 protected:
  virtual std::size_t Step() { return label_.size() + samples_.size(); }
  void Execute() override {
    log_.ran_on = CurrentThreadId();
    log_.running.SetEvent();
    do {
      total_ += Step();
      if (synchronize_)
        Synchronize(TThreadProcedure([this] { ++log_.calls; }));
    } while (!run_once_ && !Terminated());
  }

 private:
  TLog& log_;  // not owning: outlives the thread
  bool synchronize_;
  bool run_once_;
  std::string label_ = std::string(64, 'x');
  std::vector<int> samples_ = std::vector<int>(16, 1);
  std::size_t total_ = 0;
};

enum class TDropPoint { AtOnce, WhileRunning, WhileWaitingInSynchronize, AfterItFinished };

struct TDropCase {
  const char* name;
  TDropPoint point;
  int rounds;
};

class ThreadDropTest : public TRuntimeFixture, public ::testing::WithParamInterface<TDropCase> {};

TEST_P(ThreadDropTest, DroppingTheHandleStopsAndWaitsBeforeTheObjectGoes) {
  const TDropCase& c = GetParam();
  for (int round = 0; round < c.rounds; ++round) {
    TWorkerThread::TLog log;
    const int wakes_before = Platform().WakeCount();
    {
      auto thread =
          runtime::MakeThread<TWorkerThread>(log, c.point == TDropPoint::WhileWaitingInSynchronize,
                                             c.point == TDropPoint::AfterItFinished);
      thread.Start();
      switch (c.point) {
        case TDropPoint::AtOnce:
          break;
        case TDropPoint::WhileRunning:
          log.running.WaitFor();
          break;
        case TDropPoint::WhileWaitingInSynchronize:
          Platform().WaitForWakes(wakes_before + 1);  // blocked in Synchronize now
          break;
        case TDropPoint::AfterItFinished:
          thread->WaitFor();
          break;
      }
    }  // the handle goes here; the worker must already be stopped when the object goes
    if (c.point != TDropPoint::AtOnce) {
      EXPECT_NE(log.ran_on.load(), 0u);
    }
    if (log.ran_on.load() != 0) {
      EXPECT_NE(log.ran_on.load(), MainThreadID()) << "Execute ran on the new thread";
    }
    if (c.point == TDropPoint::WhileWaitingInSynchronize) {
      EXPECT_GE(log.calls.load(), 1) << "the drop served the waiting call";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Points, ThreadDropTest,
                         ::testing::Values(TDropCase{"AtOnce", TDropPoint::AtOnce, 300},
                                           TDropCase{"WhileRunning", TDropPoint::WhileRunning, 50},
                                           TDropCase{"WhileWaitingInSynchronize",
                                                     TDropPoint::WhileWaitingInSynchronize, 50},
                                           TDropCase{"AfterItFinished", TDropPoint::AfterItFinished,
                                                     50}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(ThreadTest, HandleConvertsToTheBaseAndANeverStartedThreadJustGoes) {
  TWorkerThread::TLog log;
  runtime::TThreadPtr<TThread> base = runtime::MakeThread<TWorkerThread>(log, false, false);
  EXPECT_FALSE(base->Started());
  base.reset();
  EXPECT_FALSE(base);
  EXPECT_EQ(log.ran_on.load(), 0u);
}

// Where the handle cannot wait (on the thread itself, or inside a call the thread
// synchronized), dropping it ends the thread all the same: the thread frees its object once
// its work has returned. The object's end is seen through a member's destructor.
class TFreedProbe {
 public:
  explicit TFreedProbe(TEvent& freed, std::atomic<std::uint32_t>& freed_on)
      : freed_(freed), freed_on_(freed_on) {}
  TFreedProbe(const TFreedProbe&) = delete;
  TFreedProbe& operator=(const TFreedProbe&) = delete;
  ~TFreedProbe() {
    freed_on_ = CurrentThreadId();
    freed_.SetEvent();
  }

 private:
  TEvent& freed_;                         // not owning
  std::atomic<std::uint32_t>& freed_on_;  // not owning
};

class TSelfDroppingThread : public TThread {
 public:
  TSelfDroppingThread(std::function<void(TSelfDroppingThread&)> body, TEvent& freed,
                      std::atomic<std::uint32_t>& freed_on)
      : body_(std::move(body)), probe_(freed, freed_on) {}
  using TThread::Synchronize;

 protected:
  void Execute() override { body_(*this); }

 private:
  std::function<void(TSelfDroppingThread&)> body_;
  TFreedProbe probe_;
};

TEST_F(ThreadTest, HandleDroppedWhereItCannotWaitLetsTheThreadFreeItself) {
  struct Case {
    const char* name;
    bool inside_own_call;  // else on the thread itself
  };
  for (const Case c : {Case{"OnTheThreadItself", false}, Case{"InsideItsOwnCall", true}}) {
    SCOPED_TRACE(c.name);
    TEvent freed;
    std::atomic<std::uint32_t> freed_on{0};
    std::atomic<std::uint32_t> worker_id{0};
    std::atomic<bool> terminated_after_drop{false};
    runtime::TThreadPtr<TSelfDroppingThread> holder;
    TEvent started;
    const bool inside = c.inside_own_call;
    holder = runtime::MakeThread<TSelfDroppingThread>(
        [&, inside](TSelfDroppingThread& self) {
          started.WaitFor();
          worker_id = CurrentThreadId();
          if (inside) {
            self.Synchronize(TThreadProcedure([&] { holder.reset(); }));
          } else {
            holder.reset();
          }
          terminated_after_drop = self.Terminated();
        },
        freed, freed_on);
    holder.Start();
    const int wakes_before = Platform().WakeCount();  // the worker posts only once started
    started.SetEvent();
    if (inside) {
      Platform().WaitForWakes(wakes_before + 1);
      EXPECT_TRUE(CheckSynchronize()) << "the drop inside the call returned without waiting";
      EXPECT_FALSE(holder);
    }
    freed.WaitFor();
    EXPECT_TRUE(terminated_after_drop.load());
    EXPECT_EQ(freed_on.load(), worker_id.load()) << "the thread freed its own object";
  }
}

// Waiting on the main thread for a thread from inside a call that thread synchronized can
// never end: the wait raises EThread instead. Waiting there for another thread still works.
struct TWaitInsideCase {
  const char* name;
  bool for_other_thread;
  std::function<void(TThread& waited)> wait;
};

class WaitInsideOwnCallTest : public TRuntimeFixture,
                              public ::testing::WithParamInterface<TWaitInsideCase> {};

TEST_P(WaitInsideOwnCallTest, RaisesEThreadInsteadOfHanging) {
  const TWaitInsideCase& c = GetParam();
  auto other = runtime::MakeThread<TFunctionThread>([](TFunctionThread& self) {
    self.Synchronize(TThreadProcedure([] {}));  // needs the main thread once
  });
  std::string error;
  std::uint32_t call_ran_on = 0;
  std::uint32_t caller_id = 0;
  auto thread = runtime::MakeThread<TFunctionThread>([&](TFunctionThread& self) {
    caller_id = CurrentThreadId();
    self.Synchronize(TThreadProcedure([&] {
      call_ran_on = CurrentThreadId();
      try {
        if (c.for_other_thread) {
          other.Start();
          c.wait(*other);
        } else {
          c.wait(self);
        }
      } catch (const runtime::EThread& e) {
        error = e.Message();
      }
    }));
  });
  thread.Start();
  thread->WaitFor();  // serves the call, inside which the wait under test runs
  EXPECT_EQ(call_ran_on, MainThreadID());
  if (c.for_other_thread) {
    EXPECT_EQ(error, "");
    EXPECT_TRUE(other->Finished());
  } else {
    EXPECT_EQ(error, runtime::Format("Cannot wait for thread $%x from inside a call it "
                                     "synchronized: the thread cannot end before that call "
                                     "returns",
                                     static_cast<unsigned>(caller_id)));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Waits, WaitInsideOwnCallTest,
    ::testing::Values(TWaitInsideCase{"WaitFor", false, [](TThread& waited) { waited.WaitFor(); }},
                      TWaitInsideCase{"RunAndServeMainThread", false,
                                      [](TThread& waited) {
                                        runtime::RunAndServeMainThread([] {}, {waited.ThreadID()});
                                      }},
                      TWaitInsideCase{"WaitForAnotherThread", true,
                                      [](TThread& waited) { waited.WaitFor(); }},
                      TWaitInsideCase{"RunAndServeForAnotherThread", true,
                                      [](TThread& waited) {
                                        runtime::RunAndServeMainThread(
                                            [&waited] { waited.WaitFor(); }, {waited.ThreadID()});
                                      }}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace runtime_test
