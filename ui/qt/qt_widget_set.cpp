#include "ui/qt/qt_widget_set.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMoveEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QStyle>
#include <QWidget>
#include <cmath>

#include "imaging/control/qt/qpainter_canvas.h"
#include "runtime/callback_guard.h"
#include "runtime/exception.h"
#include "runtime/qt/qt_text.h"
#include "ui/controls/button.h"
#include "ui/controls/combo_box.h"
#include "ui/controls/edit.h"
#include "ui/controls/image.h"
#include "ui/controls/label.h"
#include "ui/controls/layout.h"
#include "ui/forms/form.h"
#include "ui/peers/control_peer.h"

namespace ui {

namespace {

using runtime::FromQString;
using runtime::ToQString;

template <typename F>
void Guarded(F&& work) noexcept {
  runtime::GuardCallback(runtime::TCallbackSender::Exception, std::forward<F>(work));
}

int Pixels(float logical) {
  return static_cast<int>(std::lround(logical));
}

// The QWidget a peer of this widget set shows; every Qt peer has one.
class IQtPeerWidget {
 public:
  virtual ~IQtPeerWidget() = default;
  virtual QWidget* Widget() const = 0;
};

QWidget* ParentWidget(IControlPeer& parent) {
  auto* qt_parent = dynamic_cast<IQtPeerWidget*>(&parent);
  if (qt_parent == nullptr)
    throw runtime::EInvalidOperation("A Qt control needs a parent made by the Qt widget set");
  return qt_parent->Widget();
}

// The control side common to every child peer: a widget of type `W` in the parent's widget,
// owned by the peer. Qt deletes children with their parent; the QPointer notices that, so a
// peer never deletes its widget twice.
template <class I, class W>
class TQtPeerOf : public I, public IQtPeerWidget {
 public:
  explicit TQtPeerOf(W* widget) : widget_(widget), alive_(widget) {}
  TQtPeerOf(const TQtPeerOf&) = delete;
  TQtPeerOf& operator=(const TQtPeerOf&) = delete;
  ~TQtPeerOf() override {
    if (alive_)
      delete widget_;
  }

  QWidget* Widget() const override { return widget_; }
  W* Typed() const { return widget_; }

  void SetBounds(const imaging::TRectF& bounds) override {
    widget_->setGeometry(Pixels(bounds.Left), Pixels(bounds.Top), Pixels(bounds.Width()),
                         Pixels(bounds.Height()));
  }
  void SetEnabled(bool enabled) override { widget_->setEnabled(enabled); }
  void SetFocus() override { widget_->setFocus(Qt::OtherFocusReason); }
  bool HasFocus() const override { return widget_->hasFocus(); }

 private:
  W* widget_;  // owned, unless Qt deleted it with its parent (then alive_ is null)
  QPointer<W> alive_;
};

// Child widgets are shown with their parent; one made after the parent was shown needs a show
// of its own.
template <class W, class... A>
W* MakeChild(IControlPeer& parent, A... args) {
  auto* widget = new W(ParentWidget(parent), args...);
  widget->show();
  return widget;
}

class TQtLayoutPeer final : public TQtPeerOf<IControlPeer, QWidget> {
 public:
  explicit TQtLayoutPeer(IControlPeer& parent) : TQtPeerOf(MakeChild<QWidget>(parent)) {
    Typed()->setFocusPolicy(Qt::NoFocus);
    // A panel is opaque: nothing beneath it shows through around its controls.
    Typed()->setAutoFillBackground(true);
  }
};

class TQtButtonPeer final : public TQtPeerOf<ITextPeer, QPushButton> {
 public:
  TQtButtonPeer(TButton& button, IControlPeer& parent) : TQtPeerOf(MakeChild<QPushButton>(parent)) {
    // Enter presses the focused button as Space does (outside dialogs Qt leaves that off).
    Typed()->setAutoDefault(true);
    QObject::connect(Typed(), &QPushButton::clicked, Typed(),
                     [&button] { Guarded([&] { button.PeerClicked(); }); });
  }
  void SetText(const std::string& text) override { Typed()->setText(ToQString(text)); }
};

class TQtComboBoxPeer final : public TQtPeerOf<IComboBoxPeer, QComboBox> {
 public:
  TQtComboBoxPeer(TComboBox& combo_box, IControlPeer& parent)
      : TQtPeerOf(MakeChild<QComboBox>(parent)) {
    // `activated` comes from the user only; selecting from code raises nothing.
    QObject::connect(Typed(), &QComboBox::activated, Typed(), [&combo_box](int index) {
      Guarded([&] { combo_box.PeerItemChosen(index); });
    });
  }
  void AddItem(const std::string& text) override { Typed()->addItem(ToQString(text)); }
  void SetItemIndex(int index) override { Typed()->setCurrentIndex(index); }
};

class TQtEditPeer final : public TQtPeerOf<ITextPeer, QLineEdit> {
 public:
  TQtEditPeer(TEdit& edit, IControlPeer& parent) : TQtPeerOf(MakeChild<QLineEdit>(parent)) {
    // `textEdited` comes from the user only, unlike `textChanged`.
    QObject::connect(Typed(), &QLineEdit::textEdited, Typed(), [&edit](const QString& text) {
      Guarded([&] { edit.PeerTextEdited(FromQString(text)); });
    });
  }
  void SetText(const std::string& text) override { Typed()->setText(ToQString(text)); }
};

// A label. A one-line label's text may be wider than the label: the text stays whole (text(),
// what accessibility reads), the label draws it shortened in the middle to its own width and
// offers the whole text as its tool tip; a text that fits is drawn as QLabel draws it, with no
// tool tip of ours. Other labels draw their text as QLabel does, cut at their edge.
class TQtLabel final : public QLabel {
 public:
  TQtLabel(QWidget* parent, bool one_line) : QLabel(parent), one_line_(one_line) {
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setWordWrap(false);
    setFocusPolicy(Qt::NoFocus);
  }

  void SetWholeText(const QString& text) {
    setText(text);
    Refit();
  }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QLabel::resizeEvent(event);
    Refit();
  }
  void paintEvent(QPaintEvent* event) override {
    if (shortened_.isNull()) {
      QLabel::paintEvent(event);
      return;
    }
    QPainter painter(this);
    style()->drawItemText(&painter, contentsRect(),
                          static_cast<int>(QStyle::visualAlignment(layoutDirection(), alignment())),
                          palette(), isEnabled(), shortened_, foregroundRole());
  }

 private:
  // The shortened form (null when the text fits) and the tool tip, for the text and width now.
  void Refit() {
    if (!one_line_)
      return;
    const int room = contentsRect().width();
    const QFontMetrics metrics = fontMetrics();
    const bool fits = metrics.size(Qt::TextSingleLine, text()).width() <= room;
    shortened_ = fits ? QString() : metrics.elidedText(text(), Qt::ElideMiddle, room);
    if (!fits) {
      setToolTip(text());
      tool_tip_ours_ = true;
    } else if (tool_tip_ours_) {
      setToolTip(QString());
      tool_tip_ours_ = false;
    }
    update();
  }

  const bool one_line_;
  QString shortened_;  // null: drawn whole
  bool tool_tip_ours_ = false;
};

class TQtLabelPeer final : public TQtPeerOf<ITextPeer, TQtLabel> {
 public:
  TQtLabelPeer(TLabel& label, IControlPeer& parent)
      : TQtPeerOf(MakeChild<TQtLabel>(parent, !label.WordWrap())) {}
  void SetText(const std::string& text) override { Typed()->SetWholeText(ToQString(text)); }
};

// Paints the hosted image with a QPainter canvas. The widget paints every pixel of its area
// itself (WA_OpaquePaintEvent), so Qt paints no parent background under it; the canvas fills
// the window's background only where no opaque picture lands, so that one is drawn once. The
// scratch picture of a downscaled frame is kept here between paints (one of the widget's
// device size at most).
class TQtImageWidget final : public QWidget {
 public:
  TQtImageWidget(QWidget* parent, TImage& image) : QWidget(parent), image_(image) {
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    Guarded([&] {
      QPainter painter(this);
      imaging::TQPainterCanvas canvas(painter, &scaled_);
      canvas.SetBackground(event->region(), palette().brush(backgroundRole()));
      image_.PaintOn(canvas);
      canvas.FillBackground();
    });
  }

 private:
  TImage& image_;  // not owning: the control owns the peer that owns this widget
  QImage scaled_;  // the canvas's scratch picture of a downscaled draw
};

class TQtImagePeer final : public TQtPeerOf<IImagePeer, TQtImageWidget> {
 public:
  TQtImagePeer(TImage& image, IControlPeer& parent)
      : TQtPeerOf(new TQtImageWidget(ParentWidget(parent), image)) {
    Typed()->show();
  }
  void Repaint() override { Typed()->update(); }
  float SceneScale() const override { return static_cast<float>(Typed()->devicePixelRatioF()); }
};

// The top-level window: reports activation, size, position, closing and Tab to the form.
class TQtFormWidget final : public QWidget {
 public:
  explicit TQtFormWidget(TForm& form) : form_(form) { ShowFocusCues(); }

 protected:
  bool event(QEvent* event) override {
    switch (event->type()) {
      case QEvent::WindowActivate:
        Guarded([&] {
          form_.PeerActivated(isMinimized());
          if (!isMinimized())
            form_.FocusFirst();
        });
        break;
      case QEvent::WindowDeactivate:
        Guarded([&] { form_.PeerDeactivated(); });
        break;
      default:
        break;
    }
    return QWidget::event(event);
  }
  void resizeEvent(QResizeEvent* event) override {
    Guarded([&] {
      form_.PeerResized(static_cast<float>(event->size().width()),
                        static_cast<float>(event->size().height()));
    });
  }
  void moveEvent(QMoveEvent* /*event*/) override {
    Guarded([&] {
      const QRect frame = frameGeometry();
      form_.PeerMoved(static_cast<float>(frame.x()), static_cast<float>(frame.y()));
    });
  }
  void closeEvent(QCloseEvent* event) override {
    // The form decides: the main form ends the loop, and the form hides its window.
    event->ignore();
    Guarded([&] { form_.PeerCloseRequested(); });
  }
  bool focusNextPrevChild(bool next) override {
    Guarded([&] { form_.PeerTabPressed(next); });
    // The style shows the focus only after a focus change by the keyboard, which Qt marks for
    // its own Tab handling alone; the form's order moved it here.
    ShowFocusCues();
    return true;
  }

 public:
  // The focused control shows it, whatever moved the focus there.
  void ShowFocusCues() {
    setAttribute(Qt::WA_KeyboardFocusChange);
    if (QWidget* focus = focusWidget())
      focus->update();
  }

 protected:
 private:
  TForm& form_;  // not owning: the form owns the peer that owns this widget
};

class TQtFormPeer final : public IFormPeer, public IQtPeerWidget {
 public:
  explicit TQtFormPeer(TForm& form) : widget_(std::make_unique<TQtFormWidget>(form)) {}

  QWidget* Widget() const override { return widget_.get(); }

  void SetBounds(const imaging::TRectF& /*bounds*/) override {}
  void SetEnabled(bool enabled) override { widget_->setEnabled(enabled); }
  void SetFocus() override { widget_->activateWindow(); }
  bool HasFocus() const override { return widget_->isActiveWindow(); }
  void SetCaption(const std::string& caption) override {
    widget_->setWindowTitle(ToQString(caption));
  }
  void SetClientSize(float width, float height) override {
    widget_->resize(Pixels(width), Pixels(height));
  }
  void SetMinClientSize(float width, float height) override {
    widget_->setMinimumSize(Pixels(width), Pixels(height));
  }
  void SetWindowPos(float left, float top) override { widget_->move(Pixels(left), Pixels(top)); }
  imaging::TPointF FrameSize(float client_width, float client_height) const override {
    // The window manager's frame is known only once the window has been mapped; before, it is
    // taken as the style's title bar and frame.
    QSize extra = widget_->frameGeometry().size() - widget_->geometry().size();
    if (extra.isEmpty()) {
      const QStyle* style = widget_->style();
      const int border = style->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth);
      extra = QSize(2 * border, style->pixelMetric(QStyle::PM_TitleBarHeight) + 2 * border);
    }
    return {client_width + static_cast<float>(extra.width()),
            client_height + static_cast<float>(extra.height())};
  }
  void Show() override {
    widget_->show();
    widget_->raise();
    widget_->activateWindow();
  }
  void Hide() override { widget_->hide(); }
  bool Visible() const override { return widget_->isVisible(); }
  runtime::TNativeWindow NativeHandle() const override { return widget_.get(); }

 private:
  std::unique_ptr<TQtFormWidget> widget_;
};

}  // namespace

std::unique_ptr<IFormPeer> TQtWidgetSet::CreateFormPeer(TForm& form) {
  return std::make_unique<TQtFormPeer>(form);
}

std::unique_ptr<IControlPeer> TQtWidgetSet::CreateLayoutPeer(TLayout& /*layout*/,
                                                             IControlPeer& parent) {
  return std::make_unique<TQtLayoutPeer>(parent);
}

std::unique_ptr<ITextPeer> TQtWidgetSet::CreateButtonPeer(TButton& button, IControlPeer& parent) {
  return std::make_unique<TQtButtonPeer>(button, parent);
}

std::unique_ptr<IComboBoxPeer> TQtWidgetSet::CreateComboBoxPeer(TComboBox& combo_box,
                                                                IControlPeer& parent) {
  return std::make_unique<TQtComboBoxPeer>(combo_box, parent);
}

std::unique_ptr<ITextPeer> TQtWidgetSet::CreateEditPeer(TEdit& edit, IControlPeer& parent) {
  return std::make_unique<TQtEditPeer>(edit, parent);
}

std::unique_ptr<ITextPeer> TQtWidgetSet::CreateLabelPeer(TLabel& label, IControlPeer& parent) {
  return std::make_unique<TQtLabelPeer>(label, parent);
}

std::unique_ptr<IImagePeer> TQtWidgetSet::CreateImagePeer(TImage& image, IControlPeer& parent) {
  return std::make_unique<TQtImagePeer>(image, parent);
}

imaging::TRectF TQtWidgetSet::DesktopRect() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr)
    return {};
  const QRect desktop = screen->virtualGeometry();
  return {static_cast<float>(desktop.left()), static_cast<float>(desktop.top()),
          static_cast<float>(desktop.left() + desktop.width()),
          static_cast<float>(desktop.top() + desktop.height())};
}

imaging::TRectF TQtWidgetSet::WorkAreaRect() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr)
    return {};
  const QRect work = screen->availableGeometry();
  return {static_cast<float>(work.left()), static_cast<float>(work.top()),
          static_cast<float>(work.left() + work.width()),
          static_cast<float>(work.top() + work.height())};
}

imaging::TPointF TQtWidgetSet::MeasureLabelText(const std::string& text) {
  const QFontMetrics metrics(QApplication::font("QLabel"));
  const QSize size = metrics.size(Qt::TextSingleLine, ToQString(text));
  return {static_cast<float>(size.width()), static_cast<float>(size.height())};
}

IWidgetSet& PlatformWidgetSet() {
  static TQtWidgetSet widget_set;
  return widget_set;
}

}  // namespace ui
