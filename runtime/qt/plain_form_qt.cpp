#include "runtime/qt/plain_form_qt.h"

#include <QCloseEvent>
#include <QEvent>
#include <QWidget>

#include "runtime/application.h"
#include "runtime/callback_guard.h"
#include "runtime/qt/qt_text.h"

namespace runtime {

// The native side of TPlainFormQt. Every Qt callback runs its work guarded: an exception is
// reported, never passed through Qt.
class TPlainWidget final : public QWidget {
 public:
  explicit TPlainWidget(TPlainFormQt* form) : form_(form) {}

  // The form is going away: no event may reach it any more.
  void Detach() { form_ = nullptr; }

 protected:
  bool event(QEvent* event) override {
    if (event->type() == QEvent::WindowActivate && form_ != nullptr) {
      GuardCallback(TCallbackSender::Exception, [this] { Screen().SetActiveForm(form_); });
    }
    return QWidget::event(event);
  }

  void closeEvent(QCloseEvent* event) override {
    event->accept();
    if (form_ == nullptr)
      return;
    GuardCallback(TCallbackSender::Exception, [this] {
      if (Application != nullptr && Application->MainForm() == form_)
        Application->Terminate();
    });
  }

 private:
  TPlainFormQt* form_;  // not owning: the form owns this widget
};

TPlainFormQt::TPlainFormQt(std::string caption) : caption_(std::move(caption)) {}

TPlainFormQt::~TPlainFormQt() {
  BeginDestruction();
  if (widget_) {
    widget_->Detach();
    widget_.reset();
  }
}

void TPlainFormQt::Show() {
  if (!widget_) {
    widget_ = std::make_unique<TPlainWidget>(this);
    widget_->setWindowTitle(ToQString(caption_));
    widget_->resize(320, 240);
  }
  widget_->show();
}

TNativeWindow TPlainFormQt::WindowHandle() const {
  return widget_.get();
}

std::unique_ptr<TCustomForm> CreatePlainForm(const std::string& caption) {
  return std::make_unique<TPlainFormQt>(caption);
}

}  // namespace runtime
