#include "runtime/qt/platform_qt.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QFileInfo>
#include <QMessageBox>
#include <QTimerEvent>
#include <QWidget>
#include <chrono>

#include "runtime/application.h"
#include "runtime/qt/qt_callback.h"
#include "runtime/qt/qt_text.h"
#include "runtime/thread.h"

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

// The program reads no command line; Qt still wants an argv that lives as long as it does.
int qt_argc = 1;
char qt_argv0[] = "camera_snapshot";
char* qt_argv[] = {qt_argv0, nullptr};

QAbstractEventDispatcher& Dispatcher() {
  QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
  if (dispatcher == nullptr)
    throw EInvalidOperation("The main thread has no Qt event dispatcher");
  return *dispatcher;
}

// deleteLater() is only honoured by a running QEventLoop; this loop is not one, so it hands
// out deferred deletions itself after each delivery. Without this they would pile up and
// keep the dispatcher from ever sleeping.
void DeliverDeferredDeletes() {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace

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

TPlatformQt::TPlatformQt() {
  if (QCoreApplication::instance() == nullptr) {
    owned_qt_application_ = std::make_unique<QApplication>(qt_argc, qt_argv);
  } else if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
    // Windows and message boxes need a widget application; a bare core one would crash them.
    throw EInvalidOperation("The Qt platform needs a QApplication, not a QCoreApplication");
  }
  sync_object_ = std::make_unique<TSyncObject>(this);
  SetWakeMainThread(TNotifyMethod::Bind<&TPlatformQt::WakeMainThread>(this));
  application_ = std::make_unique<TApplication>(this, this, this);
}

TPlatformQt::~TPlatformQt() {
  // No wake-up may reach the hidden object once it is gone; clearing takes ThreadLock, so
  // no other thread is inside WakeMainThread afterwards.
  ClearWakeMainThread(TNotifyMethod::Bind<&TPlatformQt::WakeMainThread>(this));
  application_.reset();
  for (TTimerHandle handle : timers_.Handles())
    DestroyTimer(handle);
  sync_object_.reset();
  if (owned_qt_application_) {
    // Deletions requested during the run are honoured before Qt goes away.
    DeliverDeferredDeletes();
    owned_qt_application_.reset();
  }
}

void TPlatformQt::Run() {
  if (Application == nullptr)
    return;
  Application->RealCreateForms();
  Application->RunLoop(this);
}

bool TPlatformQt::HandleMessage() {
  const bool delivered = Dispatcher().processEvents(QEventLoop::AllEvents);
  DeliverDeferredDeletes();
  RethrowDeferredException();
  return delivered;
}

void TPlatformQt::WaitMessage() {
  // After the quit request nothing new is awaited: the loop ends with this pass.
  if (quit_taken_)
    return;
  // Qt's dispatcher remembers what it has handed out: an event posted since the last pass
  // ends this wait at once instead of being lost.
  Dispatcher().processEvents(QEventLoop::WaitForMoreEvents);
  DeliverDeferredDeletes();
  RethrowDeferredException();
}

std::string TPlatformQt::GetDefaultTitle() {
  return FromQString(QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName());
}

std::string TPlatformQt::GetTitle() {
  return title_set_ ? title_ : GetDefaultTitle();
}

void TPlatformQt::SetTitle(const std::string& title) {
  title_ = title;
  title_set_ = true;
  QGuiApplication::setApplicationDisplayName(ToQString(title));
}

void TPlatformQt::Terminate() {
  terminating_ = true;
  std::vector<TTimerHandle> handles = timers_.Handles();
  for (auto it = handles.rbegin(); it != handles.rend(); ++it) {
    try {
      DestroyTimer(*it);
    } catch (...) {
      // One timer that cannot be destroyed must not keep the others alive.
    }
  }
  if (!quit_posted_) {
    quit_posted_ = true;
    QCoreApplication::postEvent(sync_object_.get(), new QEvent(QuitEventType()));
  }
}

TTimerHandle TPlatformQt::CreateTimer(std::int32_t interval_ms, TTimerProc timer_func) {
  if (terminating_ || interval_ms <= 0 || !timer_func)
    return 0;
  const int timer_id = sync_object_->startTimer(interval_ms);
  if (timer_id == 0)
    return 0;
  const TTimerHandle handle = timers_.NextHandle();
  timers_.Add(static_cast<TTimerList::TSystemTimerId>(timer_id), handle, std::move(timer_func));
  return handle;
}

bool TPlatformQt::DestroyTimer(TTimerHandle timer) {
  return timers_.Destroy(timer, [this](TTimerList::TSystemTimerId id) {
    sync_object_->killTimer(static_cast<int>(id));
    return true;
  });
}

double TPlatformQt::GetTick() {
  using namespace std::chrono;
  const auto ms = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
  return static_cast<double>(ms) / 1000.0;
}

void TPlatformQt::ShowErrorBox(TCustomForm* owner, const std::string& text) {
  QWidget* parent = owner != nullptr ? static_cast<QWidget*>(owner->WindowHandle()) : nullptr;
  QMessageBox box(QMessageBox::Critical, ToQString("Error"), ToQString(text), QMessageBox::Ok,
                  parent);
  box.setDefaultButton(QMessageBox::Ok);
  box.setWindowModality(Qt::ApplicationModal);
  // The box's own loop keeps delivering posted events (main-thread calls run), but this
  // platform's idle step does not run inside it.
  box.exec();
}

void TPlatformQt::ShowApplicationErrorBox(const std::string& text) {
  QMessageBox box(QMessageBox::Critical, ToQString("Application Error"), ToQString(text),
                  QMessageBox::Ok, nullptr);
  box.setDefaultButton(QMessageBox::Ok);
  box.setWindowModality(Qt::ApplicationModal);
  box.exec();
}

void TPlatformQt::WakeMainThread(TObject* /*sender*/) {
  if (CurrentThreadId() == MainThreadID())
    return;
  QCoreApplication::postEvent(sync_object_.get(), new QEvent(WakeEventType()));
}

void TPlatformQt::ThreadSync(QEvent* event) {
  const QEvent::Type type = event->type();
  if (type == QEvent::Timer) {
    const int timer_id = static_cast<QTimerEvent*>(event)->timerId();
    GuardQtCallback(TCallbackSender::None,
                    [&] { timers_.Fire(static_cast<TTimerList::TSystemTimerId>(timer_id)); });
  } else if (type == WakeEventType()) {
    GuardQtCallback(TCallbackSender::Exception, [] { CheckSynchronize(0); });
  } else if (type == QuitEventType()) {
    quit_taken_ = true;
    if (Application != nullptr)
      Application->SetTerminated(true);
  }
}

std::unique_ptr<TPlatform> CreatePlatform() {
  return std::make_unique<TPlatformQt>();
}

}  // namespace runtime
