// The main thread's waits on the real system (under Wine): while the main thread waits for a
// thread, that thread's SendMessage to a window of the main thread is answered, as are its
// main-thread calls.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "runtime/main_thread_wait.h"
#include "runtime/thread.h"
#include "runtime/windows/platform_win.h"
#include "runtime/windows/support/fake_win32_api.h"
#include "runtime/windows/util_window.h"

namespace runtime {
namespace {

// Long enough never to be reached on a working wait; only turns a dead-lock into a failure.
constexpr UINT kSendGuardMs = 20000;
constexpr LRESULT kAnswer = 42;

// A hidden window of the main thread that answers WM_APP and records on which thread.
class TAnsweringWindow {
 public:
  TAnsweringWindow() : window_(TWndMethod::Bind<&TAnsweringWindow::Answer>(this)) {}
  HWND Handle() const { return window_.Handle(); }
  DWORD AnsweredOn() const { return answered_on_.load(); }

 private:
  void Answer(TMessage& message) {
    if (message.Msg == WM_APP) {
      answered_on_ = GetCurrentThreadId();
      message.Result = kAnswer;
      return;
    }
    message.Result = DefWindowProcW(window_.Handle(), message.Msg, message.WParam, message.LParam);
  }

  std::atomic<DWORD> answered_on_{0};
  TUtilWindow window_;  // last: destroyed first, before the fields its handler uses
};

// What the waited-for thread saw.
struct TSenderLog {
  std::atomic<bool> synchronized{false};
  std::atomic<bool> answered{false};
  std::atomic<LRESULT> answer{0};
};

// The waited-for thread's work: one main-thread call, then one sent message.
void SynchronizeThenSend(HWND wnd, TSenderLog& log) {
  TThread::Synchronize(nullptr, TThreadProcedure([&log] { log.synchronized = true; }));
  DWORD_PTR answer = 0;
  log.answered = SendMessageTimeoutW(wnd, WM_APP, 0, 0, SMTO_NORMAL, kSendGuardMs, &answer) != 0;
  log.answer = static_cast<LRESULT>(answer);
}

class TSendingThread final : public TThread {
 public:
  TSendingThread(HWND wnd, TSenderLog& log) : wnd_(wnd), log_(log) {}

 protected:
  void Execute() override { SynchronizeThenSend(wnd_, log_); }

 private:
  HWND wnd_;
  TSenderLog& log_;  // not owning
};

struct TWaitCase {
  const char* name;
  std::function<void(HWND, TSenderLog&)> wait;
};

class MainThreadWaitWinTest : public ::testing::TestWithParam<TWaitCase> {
 protected:
  void SetUp() override { InitThreadModule(); }
  void TearDown() override { DoneThreadModule(); }
};

TEST_P(MainThreadWaitWinTest, AnswersMessagesSentByTheWaitedThread) {
  TAnsweringWindow window;
  TSenderLog log;
  GetParam().wait(window.Handle(), log);
  EXPECT_TRUE(log.synchronized.load());
  EXPECT_TRUE(log.answered.load()) << "the sent message was not answered during the wait";
  EXPECT_EQ(log.answer.load(), kAnswer);
  EXPECT_EQ(window.AnsweredOn(), GetCurrentThreadId());
}

INSTANTIATE_TEST_SUITE_P(Waits, MainThreadWaitWinTest,
                         ::testing::Values(TWaitCase{"ThreadWaitFor",
                                                     [](HWND wnd, TSenderLog& log) {
                                                       auto thread =
                                                           MakeThread<TSendingThread>(wnd, log);
                                                       thread.Start();
                                                       thread->WaitFor();
                                                     }},
                                           TWaitCase{"DroppingTheThreadHandle",
                                                     [](HWND wnd, TSenderLog& log) {
                                                       auto thread =
                                                           MakeThread<TSendingThread>(wnd, log);
                                                       thread.Start();
                                                     }},
                                           TWaitCase{"RunAndServeMainThread",
                                                     [](HWND wnd, TSenderLog& log) {
                                                       RunAndServeMainThread([wnd, &log] {
                                                         std::thread sender([wnd, &log] {
                                                           SynchronizeThenSend(wnd, log);
                                                         });
                                                         sender.join();
                                                       });
                                                     }},
                                           TWaitCase{"CompletionWait",
                                                     [](HWND wnd, TSenderLog& log) {
                                                       TMainThreadWait done;
                                                       std::thread sender([wnd, &log, &done] {
                                                         SynchronizeThenSend(wnd, log);
                                                         done.Signal();
                                                       });
                                                       done.Wait();
                                                       sender.join();
                                                     }}),
                         [](const auto& p) { return std::string(p.param.name); });

// The wait lets sent messages through without taking posted ones: the main loop still finds
// them afterwards.
TEST(MainThreadWaitWinPostedTest, PostedMessagesStayQueuedForTheLoop) {
  InitThreadModule();
  TAnsweringWindow window;
  TSenderLog log;
  PostMessageW(window.Handle(), WM_USER, 7, 0);
  TMainThreadWait done;
  std::thread sender([&] {
    SynchronizeThenSend(window.Handle(), log);
    done.Signal();
  });
  done.Wait();
  sender.join();
  EXPECT_TRUE(log.answered.load());
  MSG msg{};
  EXPECT_TRUE(PeekMessageW(&msg, window.Handle(), WM_USER, WM_USER, PM_REMOVE));
  EXPECT_EQ(msg.wParam, 7u);
  DoneThreadModule();
}

// What escapes a window procedure while the wait lets a sent message through is reported as
// soon as that message has returned, inside the wait: before the waited thread's next call.
TEST(MainThreadWaitWinReportTest, ErrorOfASentMessageIsReportedInsideTheWait) {
  InitThreadModule();
  testing::TFakeWin32Api api;  // records the boxes instead of showing them
  {
    TPlatformWin platform(api);
    TUtilWindow failing(TWndMethod::FromFunction(
        [](void*, TMessage& message) {
          if (message.Msg == WM_APP)
            throw 7;
          message.Result = 0;
        },
        nullptr));
    std::size_t boxes_at_next_call = 99;
    TMainThreadWait done;
    std::thread sender([&] {
      DWORD_PTR answer = 0;
      SendMessageTimeoutW(failing.Handle(), WM_APP, 0, 0, SMTO_NORMAL, kSendGuardMs, &answer);
      TThread::Synchronize(nullptr,
                           TThreadProcedure([&] { boxes_at_next_call = api.plain_boxes.size(); }));
      done.Signal();
    });
    done.Wait();
    sender.join();
    EXPECT_EQ(boxes_at_next_call, 1u);
    ASSERT_EQ(api.plain_boxes.size(), 1u);
    EXPECT_NE(api.plain_boxes[0].text.find(L"Exception int "), std::wstring::npos);
  }
  DoneThreadModule();
}

}  // namespace
}  // namespace runtime
