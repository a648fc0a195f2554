// The Qt widget set against real Qt widgets: the widget-set contract, with what the portable
// controls push read back from the widgets and the user's clicks, keys, resizing and closing
// made with QTest.
#include "ui/qt/qt_widget_set.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <memory>
#include <string>

#include "runtime/qt/qt_text.h"
#include "ui/contract/widget_set_contract.h"

namespace {

using ui_contract::TColour;
using ui_contract::TPlace;

// One QApplication for the whole run, as a program has.
class TQtApplicationEnvironment final : public ::testing::Environment {
 public:
  void SetUp() override {
    static int argc = 1;
    static char arg0[] = "qt_widget_set_test";
    static char* argv[] = {arg0, nullptr};
    if (QApplication::instance() == nullptr)
      application_ = std::make_unique<QApplication>(argc, argv);
  }
  void TearDown() override { application_.reset(); }

 private:
  std::unique_ptr<QApplication> application_;
};

[[maybe_unused]] ::testing::Environment* const qt_environment =
    ::testing::AddGlobalTestEnvironment(new TQtApplicationEnvironment);

// Counts the paint events a widget receives.
class TPaintCounter final : public QObject {
 public:
  bool eventFilter(QObject* /*watched*/, QEvent* event) override {
    if (event->type() == QEvent::Paint)
      ++count;
    return false;
  }
  int count = 0;
};

QWidget* WindowOf(const ui::TForm& form) {
  return form.WindowHandle();
}

QRect GeometryOf(const ui::TControl& control) {
  return {static_cast<int>(control.Left()), static_cast<int>(control.Top()),
          static_cast<int>(control.Width()), static_cast<int>(control.Height())};
}

class TQtTarget final : public ui_contract::TWidgetSetTarget {
 public:
  ui::IWidgetSet& WidgetSet() override { return widgets_; }
  bool WaitUntilShown(ui::TForm& form) override {
    window_ = WindowOf(form);
    return QTest::qWaitForWindowActive(window_);
  }
  bool TakeKeyboardFocus(ui::TForm& form) override {
    // Focus lives in the active window; another test's window may have taken the activation.
    WindowOf(form)->activateWindow();
    return QTest::qWaitForWindowActive(WindowOf(form));
  }

  std::string Caption(const ui::TForm& form) override {
    return runtime::FromQString(WindowOf(form)->windowTitle());
  }
  TPlace ClientRect(const ui::TForm& form) override {
    const QSize size = WindowOf(form)->size();
    return {0, 0, size.width(), size.height()};
  }
  int FrameCentreX(const ui::TForm& form) override {
    return WindowOf(form)->frameGeometry().center().x();
  }
  int DesktopCentreX() override {
    return QGuiApplication::primaryScreen()->virtualGeometry().center().x();
  }
  bool Visible(const ui::TForm& form) override { return WindowOf(form)->isVisible(); }
  bool Exists(const ui::TForm& form) override {
    return QApplication::topLevelWidgets().contains(WindowOf(form));
  }
  void ResizeClient(ui::TForm& form, int width, int height) override {
    WindowOf(form)->resize(width, height);
    QApplication::processEvents();
  }
  void Close(ui::TForm& form) override { WindowOf(form)->close(); }

  TPlace PlaceOf(const ui::TControl& control) override {
    const QWidget* widget = Widget<QWidget>(control);
    if (widget == nullptr)
      return {};
    const QRect r = widget->geometry();
    return {r.left(), r.top(), r.width(), r.height()};
  }
  std::string TextOf(const ui::TControl& control) override {
    if (dynamic_cast<const ui::TButton*>(&control) != nullptr)
      return Text(Widget<QPushButton>(control));
    if (dynamic_cast<const ui::TEdit*>(&control) != nullptr)
      return Text(Widget<QLineEdit>(control));
    return Text(Widget<QLabel>(control));
  }
  bool Enabled(const ui::TControl& control) override {
    const QWidget* widget = Widget<QWidget>(control);
    return widget != nullptr && widget->isEnabled();
  }
  bool Focused(const ui::TControl& control) override {
    const QWidget* widget = Widget<QWidget>(control);
    return widget != nullptr && widget->hasFocus();
  }
  int ItemCount(const ui::TComboBox& combo_box) override {
    const QComboBox* combo = Widget<QComboBox>(combo_box);
    return combo != nullptr ? combo->count() : -2;
  }
  int ItemIndex(const ui::TComboBox& combo_box) override {
    const QComboBox* combo = Widget<QComboBox>(combo_box);
    return combo != nullptr ? combo->currentIndex() : -2;
  }
  int TextWidth(const ui::TLabel& label) override {
    const QLabel* widget = Widget<QLabel>(label);
    const QFontMetrics metrics(QApplication::font("QLabel"));
    return widget != nullptr ? metrics.size(Qt::TextSingleLine, widget->text()).width() : -1;
  }

  std::string ToolTip(const ui::TControl& control) override {
    const QWidget* widget = Widget<QWidget>(control);
    return widget != nullptr ? runtime::FromQString(widget->toolTip()) : "<none>";
  }
  // Against a plain QLabel of the same size, font and palette given the shortened text.
  bool DrawsShortened(const ui::TLabel& label) override {
    QLabel* widget = Widget<QLabel>(label);
    if (widget == nullptr)
      return false;
    QApplication::processEvents();
    const QFontMetrics metrics(widget->font());
    const int room = widget->contentsRect().width();
    const QString shortened = metrics.elidedText(widget->text(), Qt::ElideMiddle, room);
    if (shortened == widget->text() || metrics.horizontalAdvance(shortened) > room)
      return false;
    QLabel reference;
    reference.setTextFormat(Qt::PlainText);
    reference.setAlignment(widget->alignment());
    reference.setWordWrap(false);
    reference.setFont(widget->font());
    reference.setPalette(widget->palette());
    reference.setText(shortened);
    reference.resize(widget->size());
    // A child's grab has an alpha channel, a top-level's none.
    return widget->grab().toImage().convertToFormat(QImage::Format_RGB32) ==
           reference.grab().toImage().convertToFormat(QImage::Format_RGB32);
  }

  void Click(const ui::TButton& button) override {
    QTest::mouseClick(Widget<QPushButton>(button), Qt::LeftButton);
  }
  void PressDown(const ui::TComboBox& combo_box) override {
    QComboBox* combo = Widget<QComboBox>(combo_box);
    combo->setFocus();
    QTest::keyClick(combo, Qt::Key_Down);
  }
  void Type(const ui::TEdit& edit, const std::string& text) override {
    QTest::keyClicks(Widget<QLineEdit>(edit), runtime::ToQString(text));
  }
  void PressTab(bool forward) override {
    QTest::keyClick(QApplication::focusWidget(), forward ? Qt::Key_Tab : Qt::Key_Backtab);
  }

  void PressKey(bool enter) override {
    QTest::keyClick(QApplication::focusWidget(), enter ? Qt::Key_Return : Qt::Key_Space);
  }

  void WatchPaints(const ui::TImage& image) override {
    QApplication::processEvents();  // whatever the showing painted
    Widget<QWidget>(image)->installEventFilter(&paints_);
  }
  bool RepaintRequested(const ui::TImage& /*image*/) override {
    QApplication::processEvents();
    return paints_.count > 0;
  }
  TColour PaintedPixel(const ui::TImage& image, int x, int y) override {
    const QColor colour = Widget<QWidget>(image)->grab().toImage().pixelColor(x, y);
    return {colour.red(), colour.green(), colour.blue()};
  }

 private:
  static std::string Text(const QPushButton* w) {
    return w != nullptr ? runtime::FromQString(w->text()) : "<none>";
  }
  static std::string Text(const QLineEdit* w) {
    return w != nullptr ? runtime::FromQString(w->text()) : "<none>";
  }
  static std::string Text(const QLabel* w) {
    return w != nullptr ? runtime::FromQString(w->text()) : "<none>";
  }

  // The widget of a control, found by its kind and place in its parent.
  template <class W>
  W* Widget(const ui::TControl& control) {
    for (W* widget : window_->findChildren<W*>()) {
      if (widget->geometry() == GeometryOf(control))
        return widget;
    }
    ADD_FAILURE() << "no widget for " << control.Name();
    return nullptr;
  }

  ui::TQtWidgetSet widgets_;
  QWidget* window_ = nullptr;  // not owning: the form's window
  TPaintCounter paints_;
};

}  // namespace

WIDGET_SET_CONTRACT_INSTANTIATE(
    Qt, [] { return std::make_unique<TQtTarget>(); }, 16,
    "Picture saved as: /srv/Quorve/Database/images/Cust.bmp");
