#include "runtime/qt/platform_qt.h"

#include <fontconfig/fontconfig.h>
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QMessageBox>
#include <QTimerEvent>
#include <QWidget>
#include <chrono>
#include <cstdio>
#include <thread>

#include "runtime/console.h"
#include "runtime/exception.h"
#include "runtime/qt/qt_text.h"

namespace runtime {
namespace {

// Event types of the hidden object, registered once with Qt.
QEvent::Type WakeEventType() {
  static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}
QEvent::Type QuitEventType() {
  static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

// Qt is given no arguments of the program (the program reads its own); it still wants an argv
// that lives as long as it does. Its first entry, the program's name, is the windows' class
// (WM_CLASS) that desktops match to the program's launcher.
int qt_argc = 1;
char qt_argv0[] = "camera-snapshot";
char* qt_argv[] = {qt_argv0, nullptr};

QAbstractEventDispatcher& Dispatcher() {
  QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
  if (dispatcher == nullptr)
    throw EInvalidOperation("The main thread has no Qt event dispatcher");
  return *dispatcher;
}

// deleteLater() is only honoured by a running QEventLoop; this loop is not one, so it hands
// out deferred deletions itself. Without this they would pile up and keep the dispatcher from
// ever sleeping.
void DeliverDeferredDeletes() {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void ShowBox(QWidget* parent, const char* caption, const std::string& text) {
  QMessageBox box(QMessageBox::Critical, ToQString(caption), ToQString(text), QMessageBox::Ok,
                  parent);
  box.setDefaultButton(QMessageBox::Ok);
  box.setWindowModality(Qt::ApplicationModal);
  // The box's own loop keeps delivering posted events (main-thread calls run), but the
  // application's idle step does not run inside it.
  box.exec();
}

// A box's text in console mode: one line on standard error.
void WriteToStandardError(const std::string& text) {
  WriteStandardError(text.empty() || text.back() != '\n' ? text + "\n" : text);
}

}  // namespace

// One of this platform's loops: deferred deletions wait until the outermost one returns.
class TPlatformQt::TLoopScope {
 public:
  explicit TLoopScope(TPlatformQt& platform) : platform_(platform) { ++platform_.loop_depth_; }
  TLoopScope(const TLoopScope&) = delete;
  TLoopScope& operator=(const TLoopScope&) = delete;
  ~TLoopScope() {
    if (--platform_.loop_depth_ == 0)
      DeliverDeferredDeletes();
  }

 private:
  TPlatformQt& platform_;  // not owning
};

// The hidden object: receives the wake-ups, the quit request and the timer ticks.
class TPlatformQt::TSyncObject final : public QObject {
 public:
  explicit TSyncObject(TPlatformQt* platform) : platform_(platform) {}

  bool event(QEvent* event) override {
    const QEvent::Type type = event->type();
    if (type == QEvent::Timer || type == WakeEventType() || type == QuitEventType()) {
      platform_->ThreadSync(event);
      return true;
    }
    return QObject::event(event);
  }

 private:
  TPlatformQt* platform_;  // not owning: the platform owns this object
};

TPlatformQt::TPlatformQt(TPlatformMode mode) : mode_(mode) {
  if (QCoreApplication::instance() == nullptr) {
    // The console's loop must not open the display: a core application touches no window system.
    if (mode_ == TPlatformMode::Console) {
      owned_qt_application_ = std::make_unique<QCoreApplication>(qt_argc, qt_argv);
    } else {
      // The font configuration, which the window's first text control waits for (3 to 4 ms of
      // the program's start, measured), is loaded alongside Qt's own start instead of after it.
      const std::jthread fonts([] { FcInit(); });
      owned_qt_application_ = std::make_unique<QApplication>(qt_argc, qt_argv);
    }
  } else if (mode_ == TPlatformMode::Window &&
             qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
    // Windows and message boxes need a widget application; a bare core one would crash them.
    throw EInvalidOperation("The Qt platform needs a QApplication, not a QCoreApplication");
  }
  sync_object_ = std::make_unique<TSyncObject>(this);
  Startup();
}

TPlatformQt::~TPlatformQt() {
  Shutdown();
  sync_object_.reset();
  if (owned_qt_application_) {
    // Deletions requested during the run are honoured before Qt goes away.
    DeliverDeferredDeletes();
    owned_qt_application_.reset();
  }
}

bool TPlatformQt::DispatchPending() {
  const TLoopScope scope(*this);
  return Dispatcher().processEvents(QEventLoop::AllEvents);
}

void TPlatformQt::WaitForMessage() {
  // Qt's dispatcher remembers what it has handed out: an event posted since the last pass
  // ends this wait at once instead of being lost.
  const TLoopScope scope(*this);
  Dispatcher().processEvents(QEventLoop::WaitForMoreEvents);
}

void TPlatformQt::PostWakeUp() {
  QCoreApplication::postEvent(sync_object_.get(), new QEvent(WakeEventType()));
}

void TPlatformQt::PostQuit() {
  ++quit_requests_posted_;
  QCoreApplication::postEvent(sync_object_.get(), new QEvent(QuitEventType()));
}

TTimerList::TSystemTimerId TPlatformQt::StartSystemTimer(std::int32_t interval_ms) {
  const int timer_id = sync_object_->startTimer(interval_ms);
  return timer_id > 0 ? static_cast<TTimerList::TSystemTimerId>(timer_id) : 0;
}

bool TPlatformQt::StopSystemTimer(TTimerList::TSystemTimerId id) {
  sync_object_->killTimer(static_cast<int>(id));
  return true;
}

double TPlatformQt::SystemTick() {
  using namespace std::chrono;
  const auto ms = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
  return static_cast<double>(ms) / 1000.0;
}

void TPlatformQt::ShowNativeErrorBox(TNativeWindow owner, const std::string& text) {
  if (mode_ == TPlatformMode::Console)
    return WriteToStandardError(text);
  const TLoopScope scope(*this);
  ShowBox(owner, "Error", text);
}

void TPlatformQt::ShowNativePlainBox(const std::string& text) {
  if (mode_ == TPlatformMode::Console)
    return WriteToStandardError(text);
  const TLoopScope scope(*this);
  ShowBox(nullptr, "Application Error", text);
}

bool TPlatformQt::IsLiveWindow(TNativeWindow window) {
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr)
    return false;  // no widget application: no window exists
  // Looked up, not dereferenced: the pointer may be stale.
  return QApplication::allWidgets().contains(window);
}

void TPlatformQt::ThreadSync(QEvent* event) {
  const QEvent::Type type = event->type();
  if (type == QEvent::Timer) {
    FireTimer(static_cast<TTimerList::TSystemTimerId>(static_cast<QTimerEvent*>(event)->timerId()));
  } else if (type == WakeEventType()) {
    ServeWakeUp();
  } else if (type == QuitEventType()) {
    QuitArrived();
  }
}

void ShowPlainApplicationErrorBox(const std::string& text) {
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr) {
    ShowBox(nullptr, "Application Error", text);
    return;
  }
  // No widget application to show a box with: the standard error stream is all there is.
  std::fputs(text.c_str(), stderr);
}

std::unique_ptr<TPlatform> CreatePlatform() {
  return std::make_unique<TPlatformQt>();
}

std::unique_ptr<TPlatform> CreateConsolePlatform() {
  return std::make_unique<TPlatformQt>(TPlatformMode::Console);
}

}  // namespace runtime
