// TPlatformWin on the real system (under Wine): the hidden wake-up window, real timers, the
// message boxes with their own loops, the plain form, COM start-up.
#include <objbase.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "runtime/application.h"
#include "runtime/program.h"
#include "runtime/thread.h"
#include "runtime/windows/plain_form_win.h"
#include "runtime/windows/platform_win.h"
#include "runtime/windows/support/win_test_support.h"
#include "runtime/windows/wide_text.h"

namespace runtime {
namespace {

using testing::PumpUntil;
using testing::TBoxCloser;
using testing::TBoxHook;

class PlatformWinSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitThreadModule();
    platform_ = std::make_unique<TPlatformWin>();
  }
  void TearDown() override {
    platform_.reset();
    DoneThreadModule();
  }
  // Records reports instead of showing boxes.
  void RecordReports() {
    Application->SetOnException([this](TObject* sender, const Exception& e) {
      reported_.push_back({sender, e.Message(), sender == &e});
    });
  }

  struct TReport {
    TObject* sender;  // not owning; may be gone after the report
    std::string message;
    bool sender_is_exception;
  };

  std::unique_ptr<TPlatformWin> platform_;
  std::vector<TReport> reported_;
};

TEST_F(PlatformWinSystemTest, SyncWindowIsAHiddenMessageOnlyToolPopupOfItsOwnClass) {
  HWND sync = platform_->ThreadSyncHandle();
  ASSERT_TRUE(IsWindow(sync));
  wchar_t class_name[64] = {};
  GetClassNameW(sync, class_name, 64);
  EXPECT_STREQ(class_name, L"TPUtilWindow");
  const auto style = static_cast<DWORD>(GetWindowLongPtrW(sync, GWL_STYLE));
  const auto ex_style = static_cast<DWORD>(GetWindowLongPtrW(sync, GWL_EXSTYLE));
  EXPECT_TRUE(style & WS_POPUP);
  EXPECT_FALSE(style & WS_VISIBLE);
  EXPECT_TRUE(ex_style & WS_EX_TOOLWINDOW);
  EXPECT_EQ(GetParent(sync), nullptr);
  // Message-only (no window on the display to be made at start-up): not the desktop's child.
  EXPECT_NE(GetAncestor(sync, GA_PARENT), GetDesktopWindow());
  EXPECT_EQ(GetWindowThreadProcessId(sync, nullptr), GetCurrentThreadId());
  EXPECT_EQ(testing::WindowText(sync), L"");
  RECT rect{};
  GetWindowRect(sync, &rect);
  EXPECT_EQ(rect.right - rect.left, 0);
  EXPECT_EQ(rect.bottom - rect.top, 0);
  // Messages other than the wake-up go to the default procedure.
  SendMessageW(sync, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"probe"));
  EXPECT_EQ(testing::WindowText(sync), L"probe");
}

// Workers synchronize repeatedly; only the posted wake-up runs their calls (the test never
// calls CheckSynchronize itself), each on the main thread and in each worker's own order.
struct TSyncCase {
  const char* name;
  int workers;
  int calls_each;
};

class WakeUpTest : public PlatformWinSystemTest, public ::testing::WithParamInterface<TSyncCase> {};

TEST_P(WakeUpTest, WorkerCallsRunThroughThePostedWakeUp) {
  const TSyncCase& c = GetParam();
  const DWORD main_id = GetCurrentThreadId();
  std::vector<std::vector<int>> seen(static_cast<size_t>(c.workers));
  std::atomic<int> ran{0};
  std::atomic<int> off_main{0};
  std::vector<std::thread> workers;
  for (int w = 0; w < c.workers; ++w) {
    workers.emplace_back([&, w] {
      for (int i = 0; i < c.calls_each; ++i) {
        TThread::Synchronize(nullptr, TThreadProcedure([&, w, i] {
                               if (GetCurrentThreadId() != main_id)
                                 ++off_main;
                               seen[static_cast<size_t>(w)].push_back(i);
                               ++ran;
                             }));
      }
    });
  }
  const int total = c.workers * c.calls_each;
  EXPECT_TRUE(PumpUntil(*platform_, [&] { return ran.load() == total; }));
  for (auto& t : workers)
    t.join();
  EXPECT_EQ(off_main.load(), 0);
  for (const auto& calls : seen) {
    ASSERT_EQ(calls.size(), static_cast<size_t>(c.calls_each));
    for (int i = 0; i < c.calls_each; ++i)
      EXPECT_EQ(calls[static_cast<size_t>(i)], i);
  }
  EXPECT_EQ(SyncListCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Workers, WakeUpTest,
                         ::testing::Values(TSyncCase{"One", 1, 1}, TSyncCase{"OneMany", 1, 50},
                                           TSyncCase{"SeveralMany", 4, 25}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(PlatformWinSystemTest, RealTimersTickInTheLoopUntilDestroyed) {
  int a_ticks = 0;
  int b_ticks = 0;
  TTimerHandle a = 0;
  a = platform_->CreateTimer(1, [&] {
    if (++a_ticks == 3) {
      EXPECT_TRUE(platform_->DestroyTimer(a));
    }
  });
  const TTimerHandle b = platform_->CreateTimer(1, [&] { ++b_ticks; });
  EXPECT_EQ(a, 144u);
  EXPECT_EQ(b, 160u);
  // b has ticked well past a's end, and a stayed at 3.
  EXPECT_TRUE(PumpUntil(*platform_, [&] { return b_ticks >= 10 && a_ticks >= 3; }));
  EXPECT_EQ(a_ticks, 3);
  EXPECT_TRUE(platform_->DestroyTimer(b));
  EXPECT_FALSE(platform_->DestroyTimer(b));
}

// A tick's Exception is reported at once without Sender; one that is not an Exception shows
// the plain box as soon as the tick's dispatch has returned, and leaves nothing behind.
TEST_F(PlatformWinSystemTest, TimerErrorsAreReportedAtOnceOrInThePlainBox) {
  RecordReports();
  TBoxHook hook;
  int raised = 0;
  TTimerHandle t = 0;
  t = platform_->CreateTimer(1, [&] {
    ++raised;
    if (raised == 1)
      throw EConvertError("tick failed");
    platform_->DestroyTimer(t);
    throw 7;
  });
  EXPECT_NO_THROW(EXPECT_TRUE(PumpUntil(*platform_, [&] { return hook.Boxes() >= 1; })));
  EXPECT_EQ(raised, 2);
  ASSERT_EQ(reported_.size(), 1u);
  EXPECT_EQ(reported_[0].sender, nullptr);
  EXPECT_EQ(reported_[0].message, "tick failed");
  EXPECT_EQ(hook.Seen().caption, L"Application Error");
  EXPECT_NE(hook.Seen().text.find(L"Exception int in module"), std::wstring::npos)
      << Utf16ToUtf8(hook.Seen().text);
}

struct TBoxCase {
  const char* name;
  bool with_active_form;
  std::string text;
  std::wstring expected_text;
};

class ErrorBoxSystemTest : public PlatformWinSystemTest,
                           public ::testing::WithParamInterface<TBoxCase> {};

TEST_P(ErrorBoxSystemTest, ShowsCaptionTextAndOwnerAndRunsItsOwnLoop) {
  const TBoxCase& c = GetParam();
  TPlainFormWin form("Owner form");
  if (c.with_active_form) {
    form.Show();
    ASSERT_TRUE(PumpUntil(*platform_, [&] { return Screen().ActiveForm() == &form; }));
  }
  // While the box is open a worker's Synchronize still runs (inside the box's loop).
  std::atomic<bool> synced{false};
  std::thread worker;
  TBoxCloser closer(
      *platform_, [&] { return synced.load(); },
      [&](HWND) {
        worker = std::thread(
            [&] { TThread::Synchronize(nullptr, TThreadProcedure([&] { synced = true; })); });
      });
  platform_->ShowErrorBox(Screen().ActiveForm(), c.text);
  if (worker.joinable())
    worker.join();
  const auto& seen = closer.Seen();
  ASSERT_TRUE(seen.found);
  EXPECT_TRUE(synced.load());
  EXPECT_EQ(seen.caption, L"Error");
  EXPECT_EQ(seen.text, c.expected_text);
  EXPECT_EQ(seen.owner, c.with_active_form ? static_cast<HWND>(form.WindowHandle())
                                           : platform_->ApplicationHWND());
}

INSTANTIATE_TEST_SUITE_P(Owners, ErrorBoxSystemTest,
                         ::testing::Values(TBoxCase{"NoActiveForm", false, "Saving bitmap failed.",
                                                    L"Saving bitmap failed."},
                                           TBoxCase{"ActiveForm", true, "Caf\xC3\xA9 (2)",
                                                    L"Caf\u00E9 (2)"}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(PlatformWinSystemTest, ApplicationShowsTheErrorBoxOfAHandledException) {
  TBoxCloser closer(*platform_);
  try {
    throw EInvalidOperation("Handler failed");
  } catch (...) {
    Application->HandleException(nullptr);
  }
  ASSERT_TRUE(closer.Seen().found);
  EXPECT_EQ(closer.Seen().caption, L"Error");
  EXPECT_EQ(closer.Seen().text, L"Handler failed.");
  EXPECT_EQ(closer.Seen().owner, platform_->ApplicationHWND());
}

TEST_F(PlatformWinSystemTest, PlainBoxHasNoOwner) {
  TBoxCloser closer(*platform_);
  platform_->ShowApplicationErrorBox("Exception EFoo in module x.exe at 0000000000000010.\r\n");
  ASSERT_TRUE(closer.Seen().found);
  EXPECT_EQ(closer.Seen().caption, L"Application Error");
  EXPECT_EQ(closer.Seen().owner, nullptr);
  EXPECT_NE(closer.Seen().text.find(L"Exception EFoo in module x.exe"), std::wstring::npos);
}

TEST_F(PlatformWinSystemTest, PlainFormActivationAndItsHandlerErrors) {
  RecordReports();
  TPlainFormWin form("Plain");
  int activations = 0;
  form.SetOnActivate([&] {
    ++activations;
    throw EConvertError("activation failed");
  });
  form.Show();
  ASSERT_TRUE(PumpUntil(*platform_, [&] { return activations >= 1; }));
  EXPECT_EQ(Screen().ActiveForm(), &form);
  EXPECT_EQ(testing::WindowText(static_cast<HWND>(form.WindowHandle())), L"Plain");
  ASSERT_GE(reported_.size(), 1u);
  EXPECT_EQ(reported_[0].message, "activation failed");
  EXPECT_TRUE(reported_[0].sender_is_exception);
  form.SetCaption("Renamed \xE2\x82\xAC");
  EXPECT_EQ(testing::WindowText(static_cast<HWND>(form.WindowHandle())), L"Renamed \u20AC");
}

TEST_F(PlatformWinSystemTest, ClosingTheMainFormEndsRun) {
  TPlainFormWin* main_form = nullptr;
  Application->CreateForm<TPlainFormWin>(
      [] { return std::unique_ptr<TCustomForm>(std::make_unique<TPlainFormWin>("Main window")); },
      main_form);
  // The first activation closes the window, as a user would.
  Application->SetOnIdle([&](TObject*, bool&) {
    if (main_form != nullptr && main_form->Active()) {
      PostMessageW(static_cast<HWND>(main_form->WindowHandle()), WM_CLOSE, 0, 0);
    }
  });
  Application->Run();
  ASSERT_NE(main_form, nullptr);
  EXPECT_EQ(Application->MainForm(), main_form);
  EXPECT_TRUE(Application->Terminated());
  EXPECT_TRUE(platform_->Terminating());
  EXPECT_FALSE(IsWindowVisible(static_cast<HWND>(main_form->WindowHandle())));
  EXPECT_EQ(platform_->GetTitle(), "Main window");
  main_form->SetCaption("Renamed");
  EXPECT_EQ(platform_->GetTitle(), "Renamed");
}

TEST_F(PlatformWinSystemTest, DestroyingTheApplicationWindowTerminatesAndBoxesStillWork) {
  DestroyWindow(platform_->ApplicationHWND());
  EXPECT_TRUE(platform_->Terminating());
  EXPECT_TRUE(PumpUntil(*platform_, [] { return Application->Terminated(); }));
  // The box's owner falls back to none at all, and the box still shows and closes (timers
  // are refused now: the hook closes it).
  TBoxHook hook;
  platform_->ShowErrorBox(nullptr, "After the window");
  ASSERT_TRUE(hook.Seen().found);
  EXPECT_EQ(hook.Seen().owner, nullptr);
  EXPECT_EQ(hook.Seen().caption, L"Error");
  EXPECT_EQ(hook.Seen().text, L"After the window");
}

TEST_F(PlatformWinSystemTest, InitializeMakesTheMainThreadASingleThreadedApartment) {
  InitComModule();
  Application->Initialize();
  const HRESULT hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  EXPECT_EQ(hr, RPC_E_CHANGED_MODE);
  if (SUCCEEDED(hr))
    CoUninitialize();
  // A second Initialize changes nothing.
  Application->Initialize();
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), RPC_E_CHANGED_MODE);
}

TEST_F(PlatformWinSystemTest, DefaultTitleIsTheProgramNameWithoutExtension) {
  EXPECT_EQ(platform_->GetDefaultTitle(), "platform_win_system_test");
  EXPECT_EQ(platform_->GetTitle(), "platform_win_system_test");
}

// The whole program on Windows: a window that fails while it is built ends the program with
// the plain "Application Error" box and exit code 1; the modules still shut down.
TEST(ProgramWinTest, ErrorWhileBuildingTheWindowsShowsThePlainBoxAndEndsWithOne) {
  std::unique_ptr<TBoxCloser> closer;
  testing::TBoxSeen seen;
  bool shut_down = false;
  bool loop_ran = false;
  const int result = RunProgram(
      [] { return CreatePlatform(); },
      [&] {
        closer =
            std::make_unique<TBoxCloser>(dynamic_cast<TPlatformWin&>(*Application->AppService()));
        Application->Initialize();
        TCustomForm* form = nullptr;
        Application->CreateForm<TCustomForm>(
            []() -> std::unique_ptr<TCustomForm> {
              throw EFCreateError("Cannot build the window");
            },
            form);
        Application->SetOnIdle([&](TObject*, bool&) { loop_ran = true; });
        Application->Run();
      },
      {{"box watcher", {}, [&] {
          seen = closer->Seen();
          closer.reset();  // its timer belongs to the platform, which goes next
          shut_down = true;
        }}});
  EXPECT_EQ(result, 1);
  EXPECT_FALSE(loop_ran);
  EXPECT_TRUE(shut_down);
  ASSERT_TRUE(seen.found);
  EXPECT_EQ(seen.caption, L"Application Error");
  EXPECT_EQ(seen.owner, nullptr);
  EXPECT_NE(seen.text.find(L"Exception EFCreateError in module platform_win_system_test.exe"),
            std::wstring::npos)
      << Utf16ToUtf8(seen.text);
  EXPECT_NE(seen.text.find(L"Cannot build the window."), std::wstring::npos);
}

// A failure while the platform is made shows the plain box all the same (it needs no
// platform) and ends the program with 1.
TEST(ProgramWinTest, FailureWhileCreatingThePlatformShowsThePlainBoxAndEndsWithOne) {
  TBoxHook hook;
  bool entered = false;
  const int result =
      RunProgram([]() -> std::unique_ptr<TPlatform> { throw EOSError("No platform today"); },
                 [&] { entered = true; });
  EXPECT_EQ(result, 1);
  EXPECT_FALSE(entered);
  ASSERT_EQ(hook.Boxes(), 1);
  EXPECT_EQ(hook.Seen().caption, L"Application Error");
  EXPECT_EQ(hook.Seen().owner, nullptr);
  EXPECT_NE(hook.Seen().text.find(L"Exception EOSError in module platform_win_system_test.exe"),
            std::wstring::npos)
      << Utf16ToUtf8(hook.Seen().text);
  EXPECT_NE(hook.Seen().text.find(L"No platform today."), std::wstring::npos);
}

}  // namespace
}  // namespace runtime
