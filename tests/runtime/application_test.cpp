#include "runtime/application.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/error_reporting.h"
#include "runtime/support/runtime_fixture.h"
#include "runtime/support/test_form.h"
#include "runtime/thread.h"

namespace runtime_test {
namespace {

using runtime::Application;
using runtime::TApplicationState;
using runtime::TThread;

class ApplicationTest : public TRuntimeFixture {};

// ---- idle step and sleeping ----

TEST_F(ApplicationTest, IdleSleepsOnlyWhenNothingRan) {
  // A pass with a message handles it and does not idle.
  bool ran = false;
  Platform().PostMessage([&] { ran = true; });
  EXPECT_TRUE(App().HandleMessage());
  EXPECT_TRUE(ran);
  EXPECT_EQ(Platform().WaitCalls(), 0);

  // An empty queue: the idle step ends in WaitMessage.
  int woke = 0;
  Platform().SetWaitHook([&] { ++woke; });
  EXPECT_FALSE(App().HandleMessage());
  EXPECT_EQ(Platform().WaitCalls(), 1);
  EXPECT_EQ(woke, 1);
}

TEST_F(ApplicationTest, PendingCallKeepsTheIdleStepAwake) {
  std::thread worker([] { TThread::Queue(nullptr, runtime::TThreadProcedure([] {})); });
  worker.join();
  // The wake-up message is pending; drop it so that only the idle step can run the call.
  EXPECT_EQ(Platform().PendingMessages(), 1u);
  Platform().SetWaitHook([] { ADD_FAILURE() << "slept with a call pending"; });
  App().Idle();
  EXPECT_EQ(runtime::SyncListCount(), 0u);
  EXPECT_EQ(Platform().WaitCalls(), 0);
}

TEST_F(ApplicationTest, OnIdleDoneFalseNeverSleepsDestroysTimerAndStillRunsCalls) {
  bool ran_call = false;
  // First an idle step with Done = true makes the action timer.
  Platform().SetWaitHook([] {});
  App().Idle();
  const runtime::TTimerHandle first = App().TimerActionHandle();
  ASSERT_NE(first, 0u);
  App().SetOnIdle([](runtime::TObject*, bool& done) { done = false; });
  std::thread worker(
      [&] { TThread::Queue(nullptr, runtime::TThreadProcedure([&] { ran_call = true; })); });
  worker.join();
  Platform().SetWaitHook([] { ADD_FAILURE() << "slept although OnIdle said not done"; });
  for (int pass = 0; pass < 3; ++pass)
    App().Idle();
  EXPECT_TRUE(ran_call);
  EXPECT_EQ(App().TimerActionHandle(), 0u);
  EXPECT_FALSE(Platform().TimerExists(first));
  EXPECT_EQ(Platform().WaitCalls(), 1) << "only the first step slept";
}

TEST_F(ApplicationTest, IdleMessageReachesSubscribersEveryIdleStep) {
  int received = 0;
  runtime::TObject* sender = nullptr;
  auto& manager = runtime::TMessageManager::DefaultManager();
  const int id = manager.SubscribeToMessage<runtime::TIdleMessage>(
      std::function<void(runtime::TObject*, const runtime::TIdleMessage&)>(
          [&](runtime::TObject* s, const runtime::TIdleMessage&) {
            ++received;
            sender = s;
          }));
  bool done = false;
  App().DoIdle(done);
  App().DoIdle(done);
  manager.Unsubscribe(id);
  App().DoIdle(done);
  EXPECT_EQ(received, 2);
  EXPECT_EQ(sender, Application);
}

TEST_F(ApplicationTest, ExceptionInOnIdleIsReportedAndSkipsTheRestOfTheStep) {
  App().SetOnIdle(
      [](runtime::TObject*, bool&) { throw runtime::EInvalidOperation("idle failed"); });
  runtime::TObject* reported_sender = nullptr;
  App().SetOnException([&](runtime::TObject* sender, const runtime::Exception& e) {
    reported_sender = sender;
    EXPECT_EQ(e.Message(), "idle failed");
  });
  bool done = false;
  App().DoIdle(done);
  EXPECT_EQ(reported_sender, Application);
  EXPECT_EQ(App().TimerActionHandle(), 0u) << "SetupActionTimer was skipped";
}

// ---- action updates ----

struct DelayCase {
  const char* name;
  int delay;
  bool timer_expected;
  int updates_per_idle;  // direct updates in DoIdle
};

class ActionDelayTest : public TRuntimeFixture, public ::testing::WithParamInterface<DelayCase> {};

TEST_P(ActionDelayTest, TimerAndDirectUpdates) {
  TTestForm form("f");
  App().SetActionUpdateDelay(GetParam().delay);
  bool done = false;
  App().DoIdle(done);
  App().DoIdle(done);
  EXPECT_EQ(form.UpdateCount(), 2 * GetParam().updates_per_idle);
  EXPECT_EQ(App().TimerActionHandle() != 0, GetParam().timer_expected);
  EXPECT_EQ(Platform().TimerCount(), GetParam().timer_expected ? 1u : 0u);
  if (GetParam().timer_expected) {
    EXPECT_EQ(Platform().TimerInterval(App().TimerActionHandle()), GetParam().delay);
    // A tick after an idle step updates once; a second tick without idle does nothing.
    EXPECT_TRUE(Platform().FireTimer(App().TimerActionHandle()));
    EXPECT_TRUE(Platform().FireTimer(App().TimerActionHandle()));
    EXPECT_EQ(form.UpdateCount(), 1);
  }
}

INSTANTIATE_TEST_SUITE_P(Delays, ActionDelayTest,
                         ::testing::Values(DelayCase{"Default100", 100, true, 0},
                                           DelayCase{"Zero", 0, false, 1},
                                           DelayCase{"Negative", -1, false, 0}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(ApplicationTest, ChangingTheDelayWhileIdleReplacesTheTimerAtOnce) {
  bool done = false;
  App().DoIdle(done);
  const runtime::TTimerHandle first = App().TimerActionHandle();
  ASSERT_NE(first, 0u);
  EXPECT_EQ(App().TimerActionInterval(), 100);
  App().SetActionUpdateDelay(250);
  const runtime::TTimerHandle second = App().TimerActionHandle();
  EXPECT_NE(second, 0u);
  EXPECT_NE(second, first);
  EXPECT_FALSE(Platform().TimerExists(first));
  EXPECT_EQ(Platform().TimerInterval(second), 250);
  EXPECT_EQ(App().TimerActionInterval(), 250);
  // The same value again changes nothing.
  App().SetActionUpdateDelay(250);
  EXPECT_EQ(App().TimerActionHandle(), second);
}

TEST_F(ApplicationTest, TimerHandlesRunFrom144InStepsOf16) {
  const runtime::TTimerHandle a = Platform().CreateTimer(10, [] {});
  const runtime::TTimerHandle b = Platform().CreateTimer(10, [] {});
  EXPECT_EQ(a, 144u);
  EXPECT_EQ(b, 160u);
}

TEST_F(ApplicationTest, RefusedTimerIsRetriedAtTheNextIdleStep) {
  Platform().SetTimersRefused(true);
  bool done = false;
  App().DoIdle(done);
  EXPECT_EQ(App().TimerActionHandle(), 0u);
  Platform().SetTimersRefused(false);
  App().DoIdle(done);
  EXPECT_NE(App().TimerActionHandle(), 0u);
}

TEST_F(ApplicationTest, ActionUpdatesVisitActiveFormsFirst) {
  TTestForm a("a"), b("b"), c("c");
  runtime::Screen().SetActiveForm(&b);
  TTestForm::UpdateLog().clear();
  App().SetActionUpdateDelay(0);
  bool done = false;
  App().DoIdle(done);
  runtime::Screen().SetActiveForm(nullptr);
  const std::vector<std::string> order = TTestForm::UpdateLog();
  EXPECT_EQ(order, (std::vector<std::string>{"b", "a", "c"}));
}

// ---- termination and state ----

TEST_F(ApplicationTest, TerminateTwicePostsOneQuitAndReturnsTrue) {
  bool done = false;
  App().DoIdle(done);
  ASSERT_NE(App().TimerActionHandle(), 0u);
  EXPECT_TRUE(App().Terminate());
  EXPECT_TRUE(App().Terminate());
  EXPECT_EQ(Platform().QuitRequests(), 1);
  EXPECT_EQ(App().TimerActionHandle(), 0u);
  EXPECT_EQ(Platform().TimerCount(), 0u);
  EXPECT_EQ(runtime::ApplicationState(), TApplicationState::Terminating);
  EXPECT_TRUE(App().HandleMessage());  // takes the quit
  EXPECT_TRUE(App().Terminated());
  EXPECT_EQ(runtime::ApplicationState(), TApplicationState::Terminated);
}

TEST_F(ApplicationTest, TerminateProcedureCanRefuse) {
  runtime::AddTerminateProc([] { return false; });
  EXPECT_FALSE(App().Terminate());
  EXPECT_EQ(Platform().QuitRequests(), 0);
}

TEST_F(ApplicationTest, WithoutServicesOperationsDoNothing) {
  // A second application without services replaces the global one for this test.
  runtime::TApplication* previous = Application;
  {
    runtime::TApplication bare(nullptr, nullptr, nullptr);
    EXPECT_EQ(Application, &bare);
    EXPECT_FALSE(bare.Terminate());
    EXPECT_FALSE(bare.HandleMessage());
    bare.ProcessMessages();
    bare.SetActionUpdateDelay(50);
    EXPECT_EQ(bare.TimerActionHandle(), 0u);
    try {
      throw runtime::EInvalidOperation("no box anywhere");
    } catch (...) {
      bare.HandleException(nullptr);
    }
    EXPECT_TRUE(Platform().Boxes().empty());
  }
  EXPECT_EQ(Application, nullptr);
  EXPECT_TRUE(runtime::ApplicationHandleException) << "the hook still points to the first one";
  Application = previous;
}

TEST_F(ApplicationTest, StateFollowsRunAndTheStateQuery) {
  EXPECT_EQ(runtime::ApplicationState(), TApplicationState::None);
  TApplicationState seen = TApplicationState::None;
  Platform().PostMessage([&] {
    seen = runtime::ApplicationState();
    App().Terminate();
  });
  TTestForm* form = nullptr;
  App().CreateForm(form);
  App().Run();
  EXPECT_EQ(seen, TApplicationState::Running);
  EXPECT_FALSE(App().Running());
  EXPECT_EQ(runtime::ApplicationState(), TApplicationState::Terminated);
  App().SetOnStateQuery([] { return TApplicationState::Running; });
  EXPECT_EQ(runtime::ApplicationState(), TApplicationState::Running);
}

TEST_F(ApplicationTest, InitializeCallsInitProc) {
  int calls = 0;
  runtime::InitProc = [&] { ++calls; };
  App().Initialize();
  runtime::InitProc = nullptr;
  App().Initialize();
  EXPECT_EQ(calls, 1);
}

// ---- forms, Run and shutdown order ----

TEST_F(ApplicationTest, CreateFormBuildsNothingUntilRunAndShowsTheFirst) {
  std::vector<std::string> log;
  TTestForm* first = nullptr;
  TTestForm* second = nullptr;
  App().CreateForm(runtime::TFormFactory([&] { return std::make_unique<TTestForm>("one", &log); }),
                   first);
  App().CreateForm(runtime::TFormFactory([&] { return std::make_unique<TTestForm>("two", &log); }),
                   second);
  EXPECT_EQ(first, nullptr);
  EXPECT_EQ(App().ComponentCount(), 0);
  Platform().PostMessage([&] { App().Terminate(); });
  App().Run();
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(App().MainForm(), first);
  EXPECT_EQ(first->ShowCount(), 1);
  EXPECT_EQ(second->ShowCount(), 0);
  EXPECT_EQ(first->Owner(), Application);
  EXPECT_EQ(runtime::ExitProcCount(), 1u);
  runtime::RunExitProcs();  // DoneApplication
  EXPECT_EQ(log, (std::vector<std::string>{"destroy two", "destroy one"}));
  EXPECT_EQ(App().ComponentCount(), 0);
  EXPECT_EQ(App().MainForm(), nullptr);
}

TEST_F(ApplicationTest, ExceptionWhileBuildingFormsLeavesRun) {
  runtime::TCustomForm* form = nullptr;
  App().CreateForm(runtime::TFormFactory([]() -> std::unique_ptr<runtime::TCustomForm> {
                     throw runtime::EFCreateError("cannot build");
                   }),
                   form);
  EXPECT_THROW(App().Run(), runtime::EFCreateError);
  EXPECT_FALSE(App().Running());
  EXPECT_EQ(runtime::ExitProcCount(), 1u) << "DoneApplication is registered before the loop";
}

TEST_F(ApplicationTest, ExceptionOfAPassIsReportedWithThePlatformAsSenderAndTheLoopGoesOn) {
  runtime::TObject* sender = nullptr;
  App().SetOnException([&](runtime::TObject* s, const runtime::Exception&) { sender = s; });
  Platform().PostMessage([] { throw runtime::EInvalidOperation("handler failed"); });
  bool after = false;
  Platform().PostMessage([&] {
    after = true;
    App().Terminate();
  });
  Platform().Run();
  EXPECT_EQ(sender, &Platform());
  EXPECT_TRUE(after);
}

TEST_F(ApplicationTest, ExitProceduresRunLastAddedFirstAndAllRunDespiteFailures) {
  std::vector<int> order;
  runtime::AddExitProc([&] { order.push_back(1); });
  runtime::AddExitProc([&] {
    order.push_back(2);
    throw runtime::EInvalidOperation("exit failed");
  });
  runtime::AddExitProc([&] { order.push_back(3); });
  EXPECT_THROW(runtime::RunExitProcs(), runtime::EInvalidOperation);
  EXPECT_EQ(order, (std::vector<int>{3, 2, 1}));
  EXPECT_EQ(runtime::ExitProcCount(), 0u);
}

}  // namespace
}  // namespace runtime_test
