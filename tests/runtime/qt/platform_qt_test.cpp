// Tests of what is Qt-specific in the Qt platform: the dispatcher-driven loop, the wake-up
// of the main thread, timers, the message boxes, the quit request and the plain form.

#include "runtime/qt/platform_qt.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QtGui/qguiapplication_platform.h>
#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <xcb/xcb.h>

#include "runtime/application.h"
#include "runtime/callback_guard.h"
#include "runtime/thread.h"

namespace runtime {
namespace {

using ::testing::ElementsAre;

// One platform per test, on a fresh main-thread call queue.
class PlatformQtTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitThreadModule();
    platform_ = std::make_unique<TPlatformQt>();
    ASSERT_NE(Application, nullptr);
    // Hand out what Qt posted while starting up, so each test begins with a quiet queue.
    while (platform_->HandleMessage()) {
    }
  }
  void TearDown() override {
    RunExitProcs();
    platform_.reset();
    DoneThreadModule();
  }

  // Pumps until `done` holds. The deadline only turns a hang into a failure; no result
  // depends on it.
  template <typename Pred>
  bool PumpUntil(Pred done) {
    QElapsedTimer guard;
    guard.start();
    while (!done()) {
      if (guard.elapsed() > 10000)
        return false;
      if (!platform_->HandleMessage())
        platform_->WaitMessage();
    }
    return true;
  }

  std::unique_ptr<TPlatformQt> platform_;
};

// ---- Waking the main thread --------------------------------------------------------------

TEST_F(PlatformQtTest, SynchronizeFromStdThreadEndsTheWaitAndRunsOnTheMainThread) {
  std::uint32_t ran_on = 0;
  std::thread worker([&] { TThread::Synchronize(nullptr, [&] { ran_on = CurrentThreadId(); }); });
  // Only WaitMessage runs here: the wake-up alone must end it and deliver the call.
  while (ran_on == 0)
    platform_->WaitMessage();
  worker.join();
  EXPECT_EQ(ran_on, MainThreadID());
  EXPECT_EQ(SyncListCount(), 0u);
}

TEST_F(PlatformQtTest, WakeUpPostedBeforeTheWaitIsNotLost) {
  bool ran = false;
  std::thread worker([&] { TThread::Queue(nullptr, [&] { ran = true; }); });
  worker.join();  // the wake-up is posted before the main thread waits
  platform_->WaitMessage();
  EXPECT_TRUE(ran);
}

TEST_F(PlatformQtTest, WakeMainThreadOnTheMainThreadPostsNothing) {
  platform_->WakeMainThread(nullptr);
  EXPECT_FALSE(platform_->HandleMessage());
}

TEST_F(PlatformQtTest, SynchronizeCallsFromTwoThreadsAllRunThroughTheLoop) {
  constexpr int kCallsPerThread = 50;
  int ran = 0;  // main thread only
  std::vector<int> order_a;
  std::vector<int> order_b;
  auto work = [&](std::vector<int>& order) {
    for (int i = 0; i < kCallsPerThread; ++i) {
      TThread::Synchronize(nullptr, [&order, &ran, i] {
        order.push_back(i);
        ++ran;
      });
    }
  };
  std::thread a(work, std::ref(order_a));
  std::thread b(work, std::ref(order_b));
  ASSERT_TRUE(PumpUntil([&] { return ran == 2 * kCallsPerThread; }));
  a.join();
  b.join();
  // Each caller's calls ran in the order it made them.
  ASSERT_EQ(order_a.size(), static_cast<std::size_t>(kCallsPerThread));
  ASSERT_EQ(order_b.size(), static_cast<std::size_t>(kCallsPerThread));
  EXPECT_TRUE(std::is_sorted(order_a.begin(), order_a.end()));
  EXPECT_TRUE(std::is_sorted(order_b.begin(), order_b.end()));
}

TEST_F(PlatformQtTest, DeferredDeletionIsHonouredWithoutAQtEventLoop) {
  QPointer<QObject> object = new QObject;
  object->deleteLater();
  platform_->HandleMessage();
  EXPECT_TRUE(object.isNull());
}

// An object that asks for its own deletion in its handler and then runs a nested pass: it must
// survive until the handler has returned to the outermost pass.
class TSelfDeletingObject final : public QObject {
 public:
  explicit TSelfDeletingObject(bool& alive_after_nested)
      : alive_after_nested_(alive_after_nested) {}

  bool event(QEvent* e) override {
    if (e->type() != QEvent::User)
      return QObject::event(e);
    QPointer<QObject> self(this);
    deleteLater();
    Application->ProcessMessages();
    alive_after_nested_ = !self.isNull();
    if (alive_after_nested_)
      handled_ += 1;  // the object's own member, after the nested pass
    return true;
  }

 private:
  bool& alive_after_nested_;  // not owning
  int handled_ = 0;
};

TEST_F(PlatformQtTest, DeferredDeletionWaitsForTheOutermostLoop) {
  struct Case {
    const char* name;
    bool through_wait;
  };
  for (const Case c : {Case{"Pass", false}, Case{"Wait", true}}) {
    SCOPED_TRACE(c.name);
    bool alive_after_nested = false;
    QPointer<QObject> object = new TSelfDeletingObject(alive_after_nested);
    QCoreApplication::postEvent(object, new QEvent(QEvent::User));
    if (c.through_wait) {
      platform_->WaitMessage();
    } else {
      platform_->HandleMessage();
    }
    EXPECT_TRUE(alive_after_nested) << "deleted while its handler was still running";
    EXPECT_TRUE(object.isNull()) << "not deleted once the outermost loop returned";
  }
}

// ---- Timers ------------------------------------------------------------------------------

TEST_F(PlatformQtTest, TimerHandlesAreNumberedFrom144InStepsOf16) {
  std::vector<TTimerHandle> handles;
  for (int i = 0; i < 3; ++i)
    handles.push_back(platform_->CreateTimer(1000, [] {}));
  EXPECT_THAT(handles, ElementsAre(144u, 160u, 176u));
  EXPECT_TRUE(platform_->DestroyTimer(160));
  EXPECT_FALSE(platform_->DestroyTimer(160));
  EXPECT_FALSE(platform_->DestroyTimer(999));
  // Numbers are never reused.
  EXPECT_EQ(platform_->CreateTimer(1000, [] {}), 192u);
  EXPECT_EQ(platform_->TimerData().Count(), 3u);
}

struct RefusedTimerCase {
  const char* name;
  std::int32_t interval_ms;
  bool with_callback;
};

class PlatformQtRefusedTimerTest : public PlatformQtTest,
                                   public ::testing::WithParamInterface<RefusedTimerCase> {};

TEST_P(PlatformQtRefusedTimerTest, GivesNoHandle) {
  const RefusedTimerCase& c = GetParam();
  TTimerProc func;
  if (c.with_callback)
    func = [] {};
  EXPECT_EQ(platform_->CreateTimer(c.interval_ms, func), 0u);
  EXPECT_EQ(platform_->TimerData().Count(), 0u);
  // A refused timer uses up no handle.
  EXPECT_EQ(platform_->CreateTimer(10, [] {}), 144u);
}

INSTANTIATE_TEST_SUITE_P(Cases, PlatformQtRefusedTimerTest,
                         ::testing::Values(RefusedTimerCase{"ZeroInterval", 0, true},
                                           RefusedTimerCase{"NegativeInterval", -5, true},
                                           RefusedTimerCase{"NoCallback", 10, false}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(PlatformQtTest, TimerTicksRepeatOnTheMainThreadUntilDestroyed) {
  int ticks = 0;
  std::uint32_t tick_thread = 0;
  TTimerHandle handle = 0;
  handle = platform_->CreateTimer(1, [&] {
    tick_thread = CurrentThreadId();
    // The callback destroys its own timer on the third tick.
    if (++ticks == 3) {
      EXPECT_TRUE(platform_->DestroyTimer(handle));
    }
  });
  ASSERT_NE(handle, 0u);
  ASSERT_TRUE(PumpUntil([&] { return ticks == 3; }));
  EXPECT_EQ(tick_thread, MainThreadID());
  EXPECT_EQ(platform_->TimerData().Count(), 0u);
  // A fourth tick would need the timer; drain whatever is pending and look.
  while (platform_->HandleMessage()) {
  }
  EXPECT_EQ(ticks, 3);
}

TEST_F(PlatformQtTest, TimerCallbackExceptionIsReportedWithoutSender) {
  std::vector<std::string> reported;
  TObject* reported_sender = &*platform_;
  Application->SetOnException([&](TObject* sender, const Exception& e) {
    reported.push_back(e.Message());
    reported_sender = sender;
  });
  TTimerHandle handle = platform_->CreateTimer(1, [] { throw EConvertError("bad tick"); });
  ASSERT_NE(handle, 0u);
  ASSERT_TRUE(PumpUntil([&] { return !reported.empty(); }));
  platform_->DestroyTimer(handle);
  EXPECT_EQ(reported.front(), "bad tick");
  EXPECT_EQ(reported_sender, nullptr);
}

// ---- Exceptions in Qt callbacks ----------------------------------------------------------

// An object whose event handling raises what it is told to, through the guard.
class ThrowingObject : public QObject {
 public:
  std::function<void()> raise;
  bool event(QEvent* e) override {
    if (e->type() != QEvent::User)
      return QObject::event(e);
    GuardCallback(TCallbackSender::Exception, raise);
    return true;
  }
};

TEST_F(PlatformQtTest, ExceptionInEventHandlingIsReportedWithItselfAsSender) {
  const TObject* sender_seen = nullptr;
  const Exception* exception_seen = nullptr;
  Application->SetOnException([&](TObject* sender, const Exception& e) {
    sender_seen = sender;
    exception_seen = &e;
  });
  ThrowingObject object;
  object.raise = [] { throw EInvalidOperation("handler failed"); };
  QCoreApplication::postEvent(&object, new QEvent(QEvent::User));
  EXPECT_TRUE(platform_->HandleMessage());
  ASSERT_NE(exception_seen, nullptr);
  EXPECT_EQ(sender_seen, exception_seen);
}

TEST_F(PlatformQtTest, RunLoopReportsANonExceptionWithThePlatformAsSender) {
  ThrowingObject object;
  object.raise = [] { throw 42; };
  // The loop's catch shows the plain box for a non-exception; it is closed from inside.
  std::string box_caption;
  TTimerHandle closer = platform_->CreateTimer(1, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      box_caption = box->windowTitle().toStdString();
      box->button(QMessageBox::Ok)->click();
      Application->Terminate();
    }
  });
  ASSERT_NE(closer, 0u);
  QCoreApplication::postEvent(&object, new QEvent(QEvent::User));
  Application->RunLoop(platform_.get());
  EXPECT_EQ(box_caption, "Application Error");
}

// ---- Message boxes -----------------------------------------------------------------------

struct BoxSeen {
  std::string caption;
  std::string text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QMessageBox::StandardButtons buttons;
  QMessageBox::StandardButton default_button = QMessageBox::NoButton;
  QWidget* parent = nullptr;
  bool modal = false;
  int idle_steps = -1;
};

// From a worker, synchronizes until the main thread shows a modal box, records it and closes
// it with its OK button: main-thread calls still run inside the box's own loop.
std::thread CloseBoxFromWorker(BoxSeen& seen, const int& idle_steps) {
  return std::thread([&seen, &idle_steps] {
    bool closed = false;
    while (!closed) {
      TThread::Synchronize(nullptr, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr)
          return;
        seen.caption = box->windowTitle().toStdString();
        seen.text = box->text().toStdString();
        seen.icon = box->icon();
        seen.buttons = box->standardButtons();
        seen.default_button = box->standardButton(box->defaultButton());
        seen.parent = box->parentWidget();
        seen.modal = box->isModal();
        seen.idle_steps = idle_steps;
        box->button(QMessageBox::Ok)->click();
        closed = true;
      });
    }
  });
}

// A non-Exception escaping a timer tick does not pass through Qt, nor out of the pass: it is
// reported in the "Application Error" box once Qt's dispatcher has returned from the tick.
TEST_F(PlatformQtTest, NonExceptionFromATimerIsReportedInThePlainBox) {
  bool ticked = false;
  TTimerHandle handle = 0;
  handle = platform_->CreateTimer(1, [&] {
    platform_->DestroyTimer(handle);
    ticked = true;
    throw std::runtime_error("not ours");
  });
  ASSERT_NE(handle, 0u);
  BoxSeen seen;
  int idle_steps = 0;
  std::thread worker = CloseBoxFromWorker(seen, idle_steps);
  EXPECT_NO_THROW(ASSERT_TRUE(PumpUntil([&] { return !seen.caption.empty(); })));
  worker.join();
  EXPECT_TRUE(ticked);
  EXPECT_EQ(seen.caption, "Application Error");
  EXPECT_EQ(seen.parent, nullptr);
  EXPECT_NE(seen.text.find("Exception std::runtime_error"), std::string::npos) << seen.text;
  EXPECT_NE(seen.text.find("not ours."), std::string::npos) << seen.text;
  EXPECT_EQ(PendingCallbackErrors(), 0u);
}

TEST_F(PlatformQtTest, ErrorBoxIsCriticalWithOneOkButtonOwnedByTheActiveForm) {
  std::unique_ptr<TCustomForm> form = CreatePlainForm("Owner");
  form->Show();
  int idle_steps = 0;
  Application->SetOnIdle([&](TObject*, bool&) { ++idle_steps; });
  Application->HandleMessage();  // one idle step before the box
  const int idle_before = idle_steps;

  BoxSeen seen;
  std::thread worker = CloseBoxFromWorker(seen, idle_steps);
  platform_->ShowErrorBox(form.get(), "Saving bitmap failed.");
  worker.join();

  EXPECT_EQ(seen.caption, "Error");
  EXPECT_EQ(seen.text, "Saving bitmap failed.");
  EXPECT_EQ(seen.icon, QMessageBox::Critical);
  EXPECT_EQ(seen.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
  EXPECT_EQ(seen.default_button, QMessageBox::Ok);
  EXPECT_EQ(seen.parent, static_cast<QWidget*>(form->WindowHandle()));
  EXPECT_TRUE(seen.modal);
  EXPECT_EQ(seen.idle_steps, idle_before);  // no idle step inside the box
}

TEST_F(PlatformQtTest, ShowExceptionGoesToTheBoxOfTheActiveFormWithTheText) {
  std::unique_ptr<TCustomForm> form = CreatePlainForm("Owner");
  form->Show();
  Screen().SetActiveForm(form.get());
  BoxSeen seen;
  int idle_steps = 0;
  std::thread worker = CloseBoxFromWorker(seen, idle_steps);
  try {
    throw EFCreateError("Cannot create file \"x.bmp\"",
                        std::make_exception_ptr(EInOutError("Access denied")));
  } catch (...) {
    Application->HandleException(nullptr);
  }
  worker.join();
  EXPECT_EQ(seen.caption, "Error");
  EXPECT_EQ(seen.text, "Access denied.");
  EXPECT_EQ(seen.parent, static_cast<QWidget*>(form->WindowHandle()));
}

// A form that hands out a window which no longer exists.
class TStaleWindowForm final : public TCustomForm {
 public:
  explicit TStaleWindowForm(QWidget* gone) : gone_(gone) {}
  void Show() override {}
  TNativeWindow WindowHandle() const override { return gone_; }
  std::string Caption() const override { return "stale"; }

 private:
  QWidget* gone_;  // dangling on purpose: only compared, never dereferenced
};

TEST_F(PlatformQtTest, ErrorBoxOfAFormWhoseWindowIsGoneHasNoParent) {
  auto* widget = new QWidget;
  QWidget* gone = widget;
  delete widget;
  TStaleWindowForm form(gone);
  BoxSeen seen;
  int idle_steps = 0;
  std::thread worker = CloseBoxFromWorker(seen, idle_steps);
  platform_->ShowErrorBox(&form, "owner gone");
  worker.join();
  EXPECT_EQ(seen.caption, "Error");
  EXPECT_EQ(seen.text, "owner gone");
  EXPECT_EQ(seen.parent, nullptr);
}

TEST_F(PlatformQtTest, ApplicationErrorBoxHasNoOwner) {
  BoxSeen seen;
  int idle_steps = 0;
  std::thread worker = CloseBoxFromWorker(seen, idle_steps);
  platform_->ShowApplicationErrorBox("Exception EAbort in module x at 0000.\r\n\r\n");
  worker.join();
  EXPECT_EQ(seen.caption, "Application Error");
  EXPECT_EQ(seen.icon, QMessageBox::Critical);
  EXPECT_EQ(seen.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
  EXPECT_EQ(seen.parent, nullptr);
}

TEST_F(PlatformQtTest, BoxTextKeepsNonAsciiCharacters) {
  BoxSeen seen;
  int idle_steps = 0;
  std::thread worker = CloseBoxFromWorker(seen, idle_steps);
  platform_->ShowErrorBox(nullptr, "Datei \xc3\xbc\xe2\x80\x93 \xe6\x97\xa5");
  worker.join();
  EXPECT_EQ(seen.text, "Datei \xc3\xbc\xe2\x80\x93 \xe6\x97\xa5");
  EXPECT_EQ(seen.parent, nullptr);
}

// ---- Titles -------------------------------------------------------------------------------

// The caption the X server holds for a window (what a window manager shows).
std::string X11WindowName(QWidget* widget) {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  xcb_connection_t* connection = x11->connection();
  auto atom = [connection](const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection,
        xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
        nullptr);
    const xcb_atom_t value = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return value;
  };
  const xcb_atom_t wm_name = atom("_NET_WM_NAME");
  const xcb_atom_t utf8 = atom("UTF8_STRING");
  xcb_get_property_reply_t* reply = xcb_get_property_reply(
      connection,
      xcb_get_property(connection, 0, static_cast<xcb_window_t>(widget->winId()), wm_name, utf8, 0,
                       1024),
      nullptr);
  std::string name;
  if (reply != nullptr) {
    name.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                static_cast<std::size_t>(xcb_get_property_value_length(reply)));
    std::free(reply);
  }
  return name;
}

// Run brings the application title up to the main form's caption; on X11 no window's caption
// gains it as a suffix: an error box reads "Error", a form its own caption.
TEST_F(PlatformQtTest, ApplicationTitleAddsNothingToTheCaptionsX11Shows) {
  if (QGuiApplication::platformName() != QStringLiteral("xcb"))
    GTEST_SKIP() << "X11 captions only";
  TCustomForm* main_form = nullptr;
  Application->CreateForm([] { return CreatePlainForm("Camera"); }, main_form);
  std::string form_caption;
  std::string box_caption;
  std::thread worker;
  platform_->CreateTimer(1, [&] {
    if (worker.joinable() || main_form == nullptr)
      return;
    form_caption = X11WindowName(main_form->WindowHandle());
    worker = std::thread([&] {
      bool closed = false;
      while (!closed) {
        TThread::Synchronize(nullptr, [&] {
          auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
          if (box == nullptr || !box->isVisible())
            return;
          box_caption = X11WindowName(box);
          box->button(QMessageBox::Ok)->click();
          closed = true;
        });
      }
      TThread::Queue(nullptr, [] { Application->Terminate(); });
    });
    platform_->ShowErrorBox(nullptr, "Saving bitmap failed.");
  });
  Application->Run();
  worker.join();
  EXPECT_EQ(platform_->GetTitle(), "Camera");
  EXPECT_EQ(form_caption, "Camera");
  EXPECT_EQ(box_caption, "Error");
}

// ---- Quit --------------------------------------------------------------------------------

// Records the order of the custom events it receives.
class Recorder : public QObject {
 public:
  std::vector<int> seen;
  bool event(QEvent* e) override {
    if (e->type() < QEvent::User)
      return QObject::event(e);
    seen.push_back(e->type() - QEvent::User);
    return true;
  }
};

TEST_F(PlatformQtTest, QuitEndsTheLoopAfterTheEventsPostedBeforeIt) {
  Recorder recorder;
  for (int i = 0; i < 3; ++i) {
    QCoreApplication::postEvent(&recorder, new QEvent(static_cast<QEvent::Type>(QEvent::User + i)));
  }
  platform_->CreateTimer(50, [] {});
  ASSERT_TRUE(Application->Terminate());
  EXPECT_TRUE(platform_->Terminating());
  EXPECT_EQ(platform_->TimerData().Count(), 0u);  // timers go with Terminate
  EXPECT_EQ(platform_->CreateTimer(10, [] {}), 0u);
  EXPECT_FALSE(Application->Terminated());  // not before the quit request is taken

  Application->RunLoop(platform_.get());
  EXPECT_TRUE(Application->Terminated());
  EXPECT_TRUE(platform_->QuitTaken());
  EXPECT_THAT(recorder.seen, ElementsAre(0, 1, 2));
  // A second Terminate changes nothing and says the application is terminating.
  EXPECT_TRUE(Application->Terminate());
}

TEST_F(PlatformQtTest, WaitMessageAfterTheQuitDoesNotBlock) {
  Application->Terminate();
  Application->RunLoop(platform_.get());
  ASSERT_TRUE(platform_->QuitTaken());
  platform_->WaitMessage();  // would block for ever if it waited
  SUCCEED();
}

// ---- Plain form --------------------------------------------------------------------------

TEST_F(PlatformQtTest, PlainFormIsAQWidgetWithTheCaption) {
  const std::string caption =
      "Kamera \xe2\x80\x93 B\xc3\xbc"
      "ro";
  std::unique_ptr<TCustomForm> form = CreatePlainForm(caption);
  EXPECT_EQ(form->WindowHandle(), nullptr);
  form->Show();
  auto* widget = static_cast<QWidget*>(form->WindowHandle());
  ASSERT_NE(widget, nullptr);
  EXPECT_TRUE(widget->isWindow());
  EXPECT_TRUE(widget->isVisible());
  EXPECT_EQ(widget->windowTitle(), QString::fromUtf8(caption.c_str()));
  EXPECT_EQ(form->Caption(), caption);
}

TEST_F(PlatformQtTest, ActivationMakesThePlainFormTheActiveForm) {
  std::unique_ptr<TCustomForm> form = CreatePlainForm("Active");
  form->Show();
  static_cast<QWidget*>(form->WindowHandle())->activateWindow();
  ASSERT_TRUE(PumpUntil([&] { return Screen().ActiveForm() == form.get(); }));
  form.reset();
  EXPECT_EQ(Screen().ActiveForm(), nullptr);
}

TEST_F(PlatformQtTest, ClosingTheMainFormEndsRun) {
  TCustomForm* main_form = nullptr;
  TCustomForm* second = nullptr;
  Application->CreateForm([] { return CreatePlainForm("Main"); }, main_form);
  Application->CreateForm([] { return CreatePlainForm("Second"); }, second);
  bool closed_second = false;
  platform_->CreateTimer(1, [&] {
    if (!closed_second) {
      // Closing a form that is not the main form does not end the application.
      second->Show();
      static_cast<QWidget*>(second->WindowHandle())->close();
      closed_second = true;
      return;
    }
    EXPECT_FALSE(Application->Terminated());
    EXPECT_FALSE(platform_->Terminating());
    static_cast<QWidget*>(main_form->WindowHandle())->close();
  });
  Application->Run();
  EXPECT_TRUE(closed_second);
  EXPECT_TRUE(Application->Terminated());
  EXPECT_EQ(Application->MainForm(), main_form);
}

}  // namespace
}  // namespace runtime
