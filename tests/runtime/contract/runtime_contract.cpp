#include "runtime/contract/runtime_contract.h"

#include <atomic>
#include <exception>
#include <string>

#include "runtime/event.h"
#include "runtime/main_thread_wait.h"
#include "runtime/text.h"
#include "runtime/thread.h"

namespace runtime_contract {

using runtime::CurrentThreadId;
using runtime::MainThreadID;
using runtime::TEvent;
using runtime::TThread;
using runtime::TThreadProcedure;

bool LinkRuntimeContract() {
  return true;
}

void RuntimeContract::SetUp() {
  runtime::InitThreadModule();
  target_ = GetParam().factory();
  ASSERT_NE(target_, nullptr);
  platform_ = target_->CreatePlatform();
  ASSERT_NE(platform_, nullptr);
  ASSERT_NE(runtime::Application, nullptr) << "the platform must create Application";
  ASSERT_TRUE(runtime::WakeMainThread()) << "the platform must install the wake-up hook";
}

void RuntimeContract::TearDown() {
  JoinWorkers();
  if (runtime::Application != nullptr) {
    runtime::Application->SetOnIdle({});
    runtime::Application->SetOnException({});
  }
  runtime::RunExitProcs();
  platform_.reset();
  EXPECT_EQ(runtime::Application, nullptr) << "destroying the platform destroys Application";
  EXPECT_FALSE(runtime::WakeMainThread()) << "destroying the platform clears the hook";
  target_.reset();
  runtime::DoneThreadModule();
}

void RuntimeContract::RunUntil(const std::function<bool()>& done) {
  while (!done()) {
    try {
      App().HandleMessage();
    } catch (...) {
      App().HandleException(platform_.get());
    }
  }
}

void RuntimeContract::StartWorker(std::function<void()> body) {
  workers_.emplace_back(std::move(body));
}

void RuntimeContract::JoinWorkers() {
  // A worker may still wait in Synchronize: join while serving main-thread calls. A served
  // call may start further workers; they are joined in the next round.
  while (!workers_.empty()) {
    std::vector<std::thread> batch = std::move(workers_);
    workers_.clear();
    runtime::RunAndServeMainThread([&batch] {
      for (std::thread& w : batch)
        w.join();
    });
  }
}

void RuntimeContract::JoinWorkersWithoutServing() {
  for (std::thread& w : workers_)
    w.join();
  workers_.clear();
}

namespace {

// A form without a native window that counts its action updates (the action logic walks
// every form of the screen).
class TCountingForm : public runtime::TCustomForm {
 public:
  void Show() override {}
  runtime::TNativeWindow WindowHandle() const override { return nullptr; }
  std::string Caption() const override { return "counting"; }
  void UpdateActions() override { ++updates; }
  int updates = 0;
};

}  // namespace

// The worker synchronizes only once the loop has gone to sleep in the platform's wait (no
// timer exists that could wake it): the call must run in the dispatch that the wake-up ends
// that sleep with, before any further idle step.
TEST_P(RuntimeContract, SynchronizeFromAWorkerWakesTheSleepingLoop) {
  App().SetActionUpdateDelay(-1);
  int idle_steps = 0;  // main thread only
  App().SetOnIdle([&](runtime::TObject*, bool&) { ++idle_steps; });
  TEvent asleep;
  int sleeps = 0;
  int idle_steps_at_sleep = -1;
  Platform().SetWaitObserver([&] {
    if (++sleeps == 1) {
      idle_steps_at_sleep = idle_steps;
      asleep.SetEvent();
    }
  });
  bool ran = false;  // main thread only
  int idle_steps_when_ran = -1;
  int sleeps_when_ran = -1;
  std::atomic<std::uint32_t> ran_on{0};
  std::atomic<bool> returned_after_run{false};
  std::atomic<bool> ran_flag{false};
  StartWorker([&] {
    asleep.WaitFor();  // the loop has committed to sleeping
    TThread::Synchronize(nullptr, TThreadProcedure([&] {
                           ran_on = CurrentThreadId();
                           idle_steps_when_ran = idle_steps;
                           sleeps_when_ran = sleeps;
                           ran_flag = true;
                           ran = true;
                         }));
    returned_after_run = ran_flag.load();
  });
  RunUntil([&] { return ran; });
  JoinWorkers();
  Platform().SetWaitObserver({});
  EXPECT_EQ(ran_on.load(), MainThreadID());
  EXPECT_TRUE(returned_after_run.load());
  EXPECT_EQ(sleeps_when_ran, 1) << "the call ran before the loop slept, or after it slept again";
  EXPECT_EQ(idle_steps_when_ran, idle_steps_at_sleep) << "an idle step ran it, not the wake-up";
}

TEST_P(RuntimeContract, ExceptionOfASynchronizedCallIsRaisedInTheWorkerAndShowsNoBox) {
  const void* thrown = nullptr;
  std::atomic<const void*> caught{nullptr};
  std::string caught_message;
  bool checked = false;
  std::optional<std::string> box_text;
  StartWorker([&] {
    try {
      TThread::Synchronize(nullptr, TThreadProcedure([&] {
                             try {
                               throw runtime::EInvalidOperation("failed in call");
                             } catch (const runtime::Exception& e) {
                               thrown = &e;
                               throw;
                             }
                           }));
    } catch (const runtime::EInvalidOperation& e) {
      caught = &e;
      caught_message = e.Message();
    }
    // Runs inside a box's loop if (wrongly) one was opened.
    TThread::Queue(nullptr, TThreadProcedure([&] {
                     box_text = Target().OpenErrorBoxText();
                     if (box_text)
                       Target().CloseErrorBox();
                     checked = true;
                   }));
  });
  RunUntil([&] { return checked; });
  JoinWorkers();
  EXPECT_EQ(caught.load(), thrown);
  EXPECT_EQ(caught_message, "failed in call");
  EXPECT_FALSE(box_text.has_value()) << *box_text;
}

TEST_P(RuntimeContract, QueueReturnsAtOnceAndItsExceptionShowsTheErrorBox) {
  bool failing_ran = false;
  bool checked = false;
  std::optional<std::string> box_text;
  StartWorker([&] {
    TThread::Queue(nullptr, TThreadProcedure([&] {
                     failing_ran = true;
                     // This worker's call can only run once the box below is open.
                     StartWorker([&] {
                       TThread::Queue(nullptr, TThreadProcedure([&] {
                                        box_text = Target().OpenErrorBoxText();
                                        if (box_text)
                                          Target().CloseErrorBox();
                                        checked = true;
                                      }));
                     });
                     throw runtime::EInvalidOperation("Queued failure");
                   }));
  });
  JoinWorkersWithoutServing();  // the worker returned although nothing ran its call yet
  EXPECT_FALSE(failing_ran);
  RunUntil([&] { return checked; });
  EXPECT_TRUE(failing_ran);
  ASSERT_TRUE(box_text.has_value());
  EXPECT_EQ(*box_text, "Queued failure.");
}

TEST_P(RuntimeContract, CallsKeepRunningWhileTheErrorBoxIsOpenButTheIdleStepDoesNot) {
  int idle_steps = 0;
  App().SetOnIdle([&](runtime::TObject*, bool&) { ++idle_steps; });
  int idle_at_failure = -1;
  int idle_in_box = -1;
  bool synchronized_in_box = false;
  bool checked = false;
  StartWorker([&] {
    TThread::Queue(nullptr, TThreadProcedure([&] {
                     idle_at_failure = idle_steps;
                     StartWorker([&] {
                       // A waiting call: runs inside the box's loop and wakes this worker.
                       TThread::Synchronize(nullptr, TThreadProcedure([&] {
                                              synchronized_in_box =
                                                  Target().OpenErrorBoxText().has_value();
                                            }));
                       TThread::Queue(nullptr, TThreadProcedure([&] {
                                        idle_in_box = idle_steps;
                                        if (Target().OpenErrorBoxText())
                                          Target().CloseErrorBox();
                                        checked = true;
                                      }));
                     });
                     throw runtime::EInvalidOperation("box stays open");
                   }));
  });
  RunUntil([&] { return checked; });
  EXPECT_TRUE(synchronized_in_box);
  EXPECT_EQ(idle_in_box, idle_at_failure) << "an idle step ran while the box was open";
}

TEST_P(RuntimeContract, TwoWorkersCallsRunInListOrder) {
  std::vector<int> order;  // main thread only
  std::vector<std::uint32_t> ran_on;
  StartWorker([&] {
    TThread::Queue(nullptr, TThreadProcedure([&] {
                     order.push_back(1);
                     ran_on.push_back(CurrentThreadId());
                   }));
  });
  JoinWorkersWithoutServing();  // the first call is in the list before the second starts
  StartWorker([&] {
    TThread::Synchronize(nullptr, TThreadProcedure([&] {
                           order.push_back(2);
                           ran_on.push_back(CurrentThreadId());
                         }));
  });
  RunUntil([&] { return order.size() == 2; });
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  EXPECT_EQ(ran_on, (std::vector<std::uint32_t>{MainThreadID(), MainThreadID()}));
}

TEST_P(RuntimeContract, TerminateTwicePostsOneQuit) {
  const int before = Target().QuitRequests(Platform());
  EXPECT_TRUE(App().Terminate());
  EXPECT_TRUE(App().Terminate());
  EXPECT_EQ(Target().QuitRequests(Platform()) - before, 1);
  EXPECT_EQ(runtime::ApplicationState(), runtime::TApplicationState::Terminating);
  RunUntil([&] { return App().Terminated(); });
  // A second quit request would end the loop again.
  App().SetTerminated(false);
  App().ProcessMessages();
  EXPECT_FALSE(App().Terminated());
}

TEST_P(RuntimeContract, ActionUpdateDelayRules) {
  TCountingForm form;
  bool done = true;
  struct Case {
    std::int32_t delay;
    bool timer;
    int direct_updates;
  };
  const Case cases[] = {{0, false, 1}, {-1, false, 0}, {100, true, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(runtime::Format("delay %d", c.delay));
    App().SetActionUpdateDelay(c.delay);
    const int before = form.updates;
    App().DoIdle(done);
    EXPECT_EQ(form.updates - before, c.direct_updates);
    EXPECT_EQ(App().TimerActionHandle() != 0, c.timer);
    if (c.timer) {
      EXPECT_TRUE(Target().TimerExists(Platform(), App().TimerActionHandle()));
    }
  }
  // 100 -> 250 while idle replaces the timer at once.
  const runtime::TTimerHandle old_timer = App().TimerActionHandle();
  App().SetActionUpdateDelay(250);
  const runtime::TTimerHandle new_timer = App().TimerActionHandle();
  EXPECT_NE(new_timer, 0u);
  EXPECT_NE(new_timer, old_timer);
  EXPECT_FALSE(Target().TimerExists(Platform(), old_timer));
  EXPECT_TRUE(Target().TimerExists(Platform(), new_timer));
  EXPECT_EQ(App().TimerActionInterval(), 250);
  // An idle step with Done = false destroys it.
  App().SetOnIdle([](runtime::TObject*, bool& not_done) { not_done = false; });
  App().DoIdle(done);
  EXPECT_EQ(App().TimerActionHandle(), 0u);
  EXPECT_FALSE(Target().TimerExists(Platform(), new_timer));
}

TEST_P(RuntimeContract, ActionTimerTickUpdatesActionsOnce) {
  TCountingForm form;
  App().SetActionUpdateDelay(100);
  // The loop idles (making the timer), sleeps, and a tick runs the update.
  RunUntil([&] { return form.updates > 0; });
  EXPECT_EQ(form.updates, 1);
  EXPECT_FALSE(App().IdleDone());
}

TEST_P(RuntimeContract, CheckSynchronizeFromAWorkerRaisesEThread) {
  std::string message;
  std::uint32_t id = 0;
  StartWorker([&] {
    id = CurrentThreadId();
    try {
      runtime::CheckSynchronize();
    } catch (const runtime::EThread& e) {
      message = e.Message();
    }
  });
  JoinWorkersWithoutServing();
  EXPECT_EQ(message,
            runtime::Format("CheckSynchronize called from thread $%x, which is NOT the main thread",
                            static_cast<unsigned>(id)));
}

TEST_P(RuntimeContract, AbortShowsNothing) {
  bool checked = false;
  std::optional<std::string> box_text;
  StartWorker([&] {
    TThread::Queue(nullptr, TThreadProcedure([] { throw runtime::EAbort("silent"); }));
    TThread::Queue(nullptr, TThreadProcedure([&] {
                     box_text = Target().OpenErrorBoxText();
                     if (box_text)
                       Target().CloseErrorBox();
                     checked = true;
                   }));
  });
  RunUntil([&] { return checked; });
  EXPECT_FALSE(box_text.has_value());
}

TEST_P(RuntimeContract, RunShowsThePlainMainFormAndEndsAfterTerminate) {
  runtime::TCustomForm* form = nullptr;
  App().CreateForm(runtime::TFormFactory([this] { return Target().CreatePlainForm("Main"); }),
                   form);
  StartWorker(
      [] { TThread::Queue(nullptr, TThreadProcedure([] { runtime::Application->Terminate(); })); });
  App().Run();
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(App().MainForm(), form);
  EXPECT_EQ(form->Caption(), "Main");
  EXPECT_NE(form->WindowHandle(), nullptr);
  EXPECT_EQ(Platform().GetTitle(), "Main") << "Run brings the application title up to date";
  EXPECT_TRUE(App().Terminated());
  EXPECT_FALSE(App().Running());
  EXPECT_EQ(runtime::ExitProcCount(), 1u);
}

}  // namespace runtime_contract
