// TPlatformWin's own logic over a fake of the system's queue, timers, clock and boxes. The
// platform's hidden windows are real (they run under Wine).
#include "runtime/windows/platform_win.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>
#include <utility>

#include "runtime/application.h"
#include "runtime/thread.h"
#include "runtime/windows/support/fake_win32_api.h"

namespace runtime {
namespace {

using testing::TFakeWin32Api;

class PlatformWinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitThreadModule();
    platform_ = std::make_unique<TPlatformWin>(api_);
    // Nothing may reach a real box; record what would be reported instead.
    Application->SetOnException([this](TObject* sender, const Exception& e) {
      reported_.push_back({sender, e.Message()});
    });
  }
  void TearDown() override {
    platform_.reset();
    DoneThreadModule();
  }

  static MSG Message(UINT msg) {
    MSG m{};
    m.message = msg;
    return m;
  }

  struct TReport {
    TObject* sender;
    std::string message;
  };

  TFakeWin32Api api_;
  std::unique_ptr<TPlatformWin> platform_;
  std::vector<TReport> reported_;
};

TEST_F(PlatformWinTest, CreationMakesTheApplicationAndInstallsTheWakeUpHook) {
  ASSERT_NE(Application, nullptr);
  EXPECT_EQ(Application->AppService(), platform_.get());
  EXPECT_EQ(Application->TimerService(), platform_.get());
  EXPECT_EQ(Application->DialogService(), platform_.get());
  EXPECT_TRUE(static_cast<bool>(WakeMainThread()));
  EXPECT_FALSE(platform_->Terminating());
  EXPECT_EQ(platform_->TimerData().Count(), 0u);
}

TEST_F(PlatformWinTest, SecondPlatformIsRefused) {
  TFakeWin32Api other;
  EXPECT_THROW(TPlatformWin{other}, EInvalidOperation);
  // The first one still works.
  EXPECT_NE(platform_->CreateTimer(10, [] {}), 0u);
}

TEST_F(PlatformWinTest, TimerHandlesCountUpInSixteensFrom144) {
  const TTimerHandle a = platform_->CreateTimer(100, [] {});
  const TTimerHandle b = platform_->CreateTimer(250, [] {});
  const TTimerHandle c = platform_->CreateTimer(1, [] {});
  EXPECT_EQ(a, 144u);
  EXPECT_EQ(b, 160u);
  EXPECT_EQ(c, 176u);
  EXPECT_EQ(api_.timer_intervals, (std::vector<UINT>{100, 250, 1}));
  for (TIMERPROC proc : api_.timer_procs) {
    EXPECT_EQ(proc, &TPlatformWin::TimerCallBackProc);
  }
  // A destroyed handle is not reused.
  EXPECT_TRUE(platform_->DestroyTimer(b));
  EXPECT_EQ(platform_->CreateTimer(5, [] {}), 192u);
}

struct TRefusalCase {
  const char* name;
  std::int32_t interval;
  bool with_func;
  bool terminating;
  bool system_refuses;
};

class CreateTimerRefusalTest : public PlatformWinTest,
                               public ::testing::WithParamInterface<TRefusalCase> {};

TEST_P(CreateTimerRefusalTest, ReturnsZeroAndKeepsNoTimer) {
  const TRefusalCase& c = GetParam();
  if (c.terminating)
    platform_->Terminate();
  if (c.system_refuses)
    api_.timer_ids.push_back(0);
  const std::size_t set_timer_calls_before = api_.timer_intervals.size();
  TTimerProc func;
  if (c.with_func)
    func = [] {};
  EXPECT_EQ(platform_->CreateTimer(c.interval, func), 0u);
  EXPECT_EQ(platform_->TimerData().Count(), 0u);
  // Only the system's refusal asks the system at all.
  EXPECT_EQ(api_.timer_intervals.size() - set_timer_calls_before, c.system_refuses ? 1u : 0u);
  // A refusal uses up no handle.
  if (!c.terminating) {
    EXPECT_EQ(platform_->CreateTimer(10, [] {}), 144u);
  }
}

INSTANTIATE_TEST_SUITE_P(Refusals, CreateTimerRefusalTest,
                         ::testing::Values(TRefusalCase{"ZeroInterval", 0, true, false, false},
                                           TRefusalCase{"NegativeInterval", -5, true, false, false},
                                           TRefusalCase{"EmptyCallback", 100, false, false, false},
                                           TRefusalCase{"WhileTerminating", 100, true, true, false},
                                           TRefusalCase{"SystemRefuses", 100, true, false, true}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(PlatformWinTest, DestroyTimerKillsTheSystemTimerAndReportsItsResult) {
  api_.timer_ids = {7, 8};
  const TTimerHandle a = platform_->CreateTimer(10, [] {});
  const TTimerHandle b = platform_->CreateTimer(10, [] {});
  api_.kill_refused = {8};
  EXPECT_FALSE(platform_->DestroyTimer(b));  // the system refused: reported, entry gone
  EXPECT_FALSE(platform_->TimerData().Contains(b));
  EXPECT_TRUE(platform_->DestroyTimer(a));
  EXPECT_EQ(api_.killed, (std::vector<UINT_PTR>{8, 7}));
  // Unknown and already destroyed handles: false, no system call.
  EXPECT_FALSE(platform_->DestroyTimer(a));
  EXPECT_FALSE(platform_->DestroyTimer(12345));
  EXPECT_EQ(api_.killed.size(), 2u);
}

TEST_F(PlatformWinTest, TimerCallBackRunsTheCallbackOfThatSystemTimer) {
  api_.timer_ids = {21, 22};
  std::vector<int> ticks;
  platform_->CreateTimer(10, [&] { ticks.push_back(1); });
  platform_->CreateTimer(10, [&] { ticks.push_back(2); });
  TPlatformWin::TimerCallBackProc(nullptr, WM_TIMER, 22, 0);
  TPlatformWin::TimerCallBackProc(nullptr, WM_TIMER, 21, 0);
  TPlatformWin::TimerCallBackProc(nullptr, WM_TIMER, 99, 0);  // unknown: nothing
  EXPECT_EQ(ticks, (std::vector<int>{2, 1}));
}

TEST_F(PlatformWinTest, TimerCallbackMayDestroyItsOwnTimer) {
  api_.timer_ids = {31};
  int ticks = 0;
  TTimerHandle handle = 0;
  handle = platform_->CreateTimer(10, [&] {
    ++ticks;
    platform_->DestroyTimer(handle);
  });
  TPlatformWin::TimerCallBackProc(nullptr, WM_TIMER, 31, 0);
  TPlatformWin::TimerCallBackProc(nullptr, WM_TIMER, 31, 0);
  EXPECT_EQ(ticks, 1);
  EXPECT_EQ(platform_->TimerData().Count(), 0u);
}

TEST_F(PlatformWinTest, TimerExceptionIsReportedWithoutSender) {
  api_.timer_ids = {41};
  platform_->CreateTimer(10, [] { throw EConvertError("bad tick"); });
  TPlatformWin::TimerCallBackProc(nullptr, WM_TIMER, 41, 0);
  ASSERT_EQ(reported_.size(), 1u);
  EXPECT_EQ(reported_[0].sender, nullptr);
  EXPECT_EQ(reported_[0].message, "bad tick");
  // Reported, so nothing is left to continue outward from the next dispatch.
  api_.queue.push_back(Message(WM_PAINT));
  EXPECT_NO_THROW(platform_->HandleMessage());
}

// What escapes callbacks that are not Exceptions is reported, every one and in order, in the
// plain box as soon as the system call that ran them has returned: DispatchMessageW, or
// PeekMessageW delivering messages sent to the thread while nothing is posted.
enum class TCallbackSite { InsideDispatch, SentInsidePeek };

class CallbackErrorSiteTest : public PlatformWinTest,
                              public ::testing::WithParamInterface<TCallbackSite> {};

TEST_P(CallbackErrorSiteTest, EveryNonExceptionIsReportedInOrderWhenTheCallReturns) {
  api_.timer_ids = {51, 52};
  platform_->CreateTimer(10, [] { throw 42; });
  platform_->CreateTimer(10, [] { throw std::runtime_error("second tick"); });
  std::size_t boxes_inside = 99;
  auto ticks = [&] {
    TPlatformWin::TimerCallBackProc(nullptr, WM_TIMER, 51, 0);
    TPlatformWin::TimerCallBackProc(nullptr, WM_TIMER, 52, 0);
    boxes_inside = api_.plain_boxes.size();
  };
  bool handled = false;
  if (GetParam() == TCallbackSite::InsideDispatch) {
    api_.on_dispatch = [&](const MSG& m) {
      if (m.message == WM_TIMER)
        ticks();
    };
    api_.queue.push_back(Message(WM_TIMER));
    EXPECT_NO_THROW(handled = platform_->HandleMessage());
    EXPECT_TRUE(handled);
  } else {
    bool sent_once = false;
    api_.on_peek = [&] {
      if (!std::exchange(sent_once, true))
        ticks();
    };
    EXPECT_NO_THROW(handled = platform_->HandleMessage());
    EXPECT_FALSE(handled) << "nothing was posted";
  }
  EXPECT_EQ(boxes_inside, 0u) << "reported inside the system's call";
  ASSERT_EQ(api_.plain_boxes.size(), 2u);
  EXPECT_NE(api_.plain_boxes[0].text.find(L"Exception int "), std::wstring::npos);
  EXPECT_NE(api_.plain_boxes[1].text.find(L"second tick."), std::wstring::npos);
  EXPECT_TRUE(reported_.empty()) << "non-Exceptions go to the plain box, not OnException";
  // Reported once only.
  api_.queue.push_back(Message(WM_PAINT));
  EXPECT_NO_THROW(platform_->HandleMessage());
  EXPECT_EQ(api_.plain_boxes.size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Sites, CallbackErrorSiteTest,
                         ::testing::Values(TCallbackSite::InsideDispatch,
                                           TCallbackSite::SentInsidePeek),
                         [](const auto& param_info) {
                           return std::string(param_info.param == TCallbackSite::InsideDispatch
                                                  ? "InsideDispatch"
                                                  : "SentInsidePeek");
                         });

TEST_F(PlatformWinTest, HandleMessageTakesOneMessageAndStopsAtQuit) {
  EXPECT_FALSE(platform_->HandleMessage());  // empty queue: nothing taken, nothing waited
  EXPECT_EQ(api_.wait_count, 0);
  api_.queue = {Message(WM_KEYDOWN), Message(WM_QUIT), Message(WM_PAINT)};
  EXPECT_TRUE(platform_->HandleMessage());
  EXPECT_FALSE(Application->Terminated());
  EXPECT_TRUE(platform_->HandleMessage());
  EXPECT_TRUE(Application->Terminated());
  EXPECT_EQ(api_.translated, (std::vector<UINT>{WM_KEYDOWN}));
  EXPECT_EQ(api_.dispatched, (std::vector<UINT>{WM_KEYDOWN}));  // WM_QUIT is not dispatched
  EXPECT_EQ(api_.queue.size(), 1u);
}

TEST_F(PlatformWinTest, WaitMessageAndGetTickGoToTheSystem) {
  platform_->WaitMessage();
  EXPECT_EQ(api_.wait_count, 1);
  api_.time_ms = 12345;
  EXPECT_DOUBLE_EQ(platform_->GetTick(), 12.345);
  api_.time_ms = 0xFFFFFFFFu;  // the clock's largest value stays positive
  EXPECT_DOUBLE_EQ(platform_->GetTick(), 4294967.295);
}

TEST_F(PlatformWinTest, TerminateDestroysEveryTimerLastFirstAndPostsQuit) {
  api_.timer_ids = {61, 62, 63};
  platform_->CreateTimer(10, [] {});
  platform_->CreateTimer(10, [] {});
  platform_->CreateTimer(10, [] {});
  api_.kill_refused = {62};  // one refusal does not stop the others
  platform_->Terminate();
  EXPECT_TRUE(platform_->Terminating());
  EXPECT_EQ(api_.killed, (std::vector<UINT_PTR>{63, 62, 61}));
  EXPECT_EQ(platform_->TimerData().Count(), 0u);
  EXPECT_EQ(api_.quit_codes, (std::vector<int>{0}));
}

TEST_F(PlatformWinTest, ApplicationTerminateTwicePostsOneQuit) {
  EXPECT_TRUE(Application->Terminate());
  EXPECT_TRUE(Application->Terminate());
  EXPECT_EQ(api_.quit_codes.size(), 1u);
}

TEST_F(PlatformWinTest, DestructionKillsLeftoverTimersAndClearsTheHook) {
  api_.timer_ids = {71, 72};
  platform_->CreateTimer(10, [] {});
  platform_->CreateTimer(10, [] {});
  HWND sync = platform_->ThreadSyncHandle();
  HWND app = platform_->ApplicationHWND();
  platform_.reset();
  EXPECT_EQ(Application, nullptr);
  EXPECT_FALSE(static_cast<bool>(WakeMainThread()));
  EXPECT_EQ(api_.killed.size(), 2u);
  EXPECT_FALSE(IsWindow(sync));
  EXPECT_FALSE(IsWindow(app));
  // A late tick of a timer the system still delivered finds nothing to call.
  TPlatformWin::TimerCallBackProc(nullptr, WM_TIMER, 71, 0);
}

TEST_F(PlatformWinTest, WakeMainThreadPostsOnlyFromOtherThreads) {
  platform_->WakeMainThread(nullptr);
  EXPECT_TRUE(api_.Posted().empty());
  std::thread worker([this] { platform_->WakeMainThread(nullptr); });
  worker.join();
  const auto posted = api_.Posted();
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].wnd, platform_->ThreadSyncHandle());
  EXPECT_EQ(posted[0].msg, static_cast<UINT>(WM_NULL));
  EXPECT_EQ(posted[0].wparam, 0u);
  EXPECT_EQ(posted[0].lparam, 0);
  EXPECT_NE(posted[0].thread_id, GetCurrentThreadId());
}

enum class TOwnerKind { LiveWindow, NoWindow, DestroyedWindow };

struct TErrorBoxCase {
  const char* name;
  TOwnerKind owner;
  std::string text;
  std::wstring expected_text;
};

class ErrorBoxTest : public PlatformWinTest, public ::testing::WithParamInterface<TErrorBoxCase> {};

// A form that only has a window handle.
class THandleForm final : public TCustomForm {
 public:
  explicit THandleForm(HWND wnd) : wnd_(wnd) {}
  void Show() override {}
  TNativeWindow WindowHandle() const override { return wnd_; }
  std::string Caption() const override { return {}; }

 private:
  HWND wnd_;
};

TEST_P(ErrorBoxTest, IsOwnedByTheFormOrTheApplicationWindow) {
  const TErrorBoxCase& c = GetParam();
  // Any window handle will do as an owner; the fake shows nothing.
  HWND owner_wnd = nullptr;
  if (c.owner == TOwnerKind::LiveWindow)
    owner_wnd = platform_->ThreadSyncHandle();
  if (c.owner == TOwnerKind::DestroyedWindow) {
    owner_wnd = AllocateHWnd({});
    DeallocateHWnd(owner_wnd);
  }
  THandleForm form(owner_wnd);
  platform_->ShowErrorBox(&form, c.text);
  platform_->ShowErrorBox(nullptr, c.text);
  ASSERT_EQ(api_.indirect_boxes.size(), 2u);
  // A form whose window is gone must not hand a stale handle to the system.
  EXPECT_EQ(api_.indirect_boxes[0].owner,
            c.owner == TOwnerKind::LiveWindow ? owner_wnd : platform_->ApplicationHWND());
  EXPECT_EQ(api_.indirect_boxes[1].owner, platform_->ApplicationHWND());
  for (const auto& box : api_.indirect_boxes) {
    EXPECT_EQ(box.caption, L"Error");
    EXPECT_EQ(box.text, c.expected_text);
    EXPECT_EQ(box.style, static_cast<UINT>(MB_OK | MB_ICONERROR));
    EXPECT_EQ(box.help_context, 0u);
  }
  EXPECT_TRUE(api_.plain_boxes.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Owners, ErrorBoxTest,
    ::testing::Values(
        TErrorBoxCase{"FormWithWindow", TOwnerKind::LiveWindow, "Saving bitmap failed.",
                      L"Saving bitmap failed."},
        TErrorBoxCase{"FormWithoutWindow", TOwnerKind::NoWindow, "x", L"x"},
        TErrorBoxCase{"FormWithDestroyedWindow", TOwnerKind::DestroyedWindow, "y", L"y"},
        TErrorBoxCase{"NonAsciiText", TOwnerKind::LiveWindow, "Gr\xC3\xBC\xC3\x9F\x65 \xE2\x82\xAC",
                      L"Gr\u00FC\u00DFe \u20AC"},
        TErrorBoxCase{"EmptyText", TOwnerKind::NoWindow, "", L""}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(PlatformWinTest, PlainBoxHasNoOwnerAndTheTaskModalStyle) {
  platform_->ShowApplicationErrorBox("Exception EFoo in module a.exe at 0000000000001234.\r\n");
  ASSERT_EQ(api_.plain_boxes.size(), 1u);
  EXPECT_EQ(api_.plain_boxes[0].owner, nullptr);
  EXPECT_EQ(api_.plain_boxes[0].caption, L"Application Error");
  EXPECT_EQ(api_.plain_boxes[0].style, 0x2010u);
  EXPECT_EQ(api_.plain_boxes[0].text, L"Exception EFoo in module a.exe at 0000000000001234.\r\n");
  EXPECT_TRUE(api_.indirect_boxes.empty());
}

TEST_F(PlatformWinTest, RunReportsAnEscapingPassWithThePlatformAsSender) {
  api_.queue = {Message(WM_USER), Message(WM_QUIT)};
  api_.on_dispatch = [](const MSG& m) {
    if (m.message == WM_USER)
      throw EInvalidOperation("pass failed");
  };
  Application->Run();
  EXPECT_TRUE(Application->Terminated());
  EXPECT_FALSE(Application->Running());
  ASSERT_EQ(reported_.size(), 1u);
  EXPECT_EQ(reported_[0].sender, platform_.get());
  EXPECT_EQ(reported_[0].message, "pass failed");
}

TEST_F(PlatformWinTest, TitlesFollowTheProgramAndTheMainForm) {
  EXPECT_EQ(platform_->GetDefaultTitle(), "platform_win_test");
  EXPECT_EQ(platform_->GetTitle(), "platform_win_test");
  platform_->SetTitle("Caf\xC3\xA9");
  EXPECT_EQ(platform_->GetTitle(), "Caf\xC3\xA9");
  platform_->UpdateAppTitle();  // no main form: back to the default
  EXPECT_EQ(platform_->GetTitle(), "platform_win_test");
}

}  // namespace
}  // namespace runtime
