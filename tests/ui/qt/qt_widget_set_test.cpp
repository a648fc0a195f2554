// The Qt widget set: what the portable controls push reaches the widgets, and what a user does
// to the widgets (clicks, keys, resizing, closing) reaches the portable controls.
#include "ui/qt/qt_widget_set.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QWidget>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "imaging/bitmap/bitmap.h"
#include "imaging/bitmap/bitmap_data.h"
#include "runtime/exception.h"
#include "runtime/support/runtime_fixture.h"
#include "ui/controls/button.h"
#include "ui/controls/combo_box.h"
#include "ui/controls/edit.h"
#include "ui/controls/image.h"
#include "ui/controls/label.h"
#include "ui/controls/layout.h"
#include "ui/forms/form.h"
#include "ui/forms/form_layout.h"
#include "ui/peers/widget_set.h"

namespace {

using ui::TControlKind;

constexpr std::array kControls{
    ui::TControlLayout{.name = "Image1",
                       .kind = TControlKind::Image,
                       .width = 100,
                       .height = 80,
                       .align = ui::TAlignLayout::Center},
    ui::TControlLayout{.name = "Layout1",
                       .kind = TControlKind::Layout,
                       .width = 640,
                       .height = 128,
                       .align = ui::TAlignLayout::MostBottom,
                       .tab_order = 0},
    ui::TControlLayout{.name = "Start",
                       .kind = TControlKind::Button,
                       .parent = "Layout1",
                       .left = 56,
                       .top = 16,
                       .width = 80,
                       .height = 22,
                       .text = "Start",
                       .tab_order = 0,
                       .event = "StartClick"},
    ui::TControlLayout{.name = "ComboBox1",
                       .kind = TControlKind::ComboBox,
                       .parent = "Layout1",
                       .left = 408,
                       .top = 16,
                       .width = 201,
                       .height = 22,
                       .tab_order = 1,
                       .event = "ComboBox1Change"},
    // Made before Snap but after it in the focus order.
    ui::TControlLayout{.name = "Edit1",
                       .kind = TControlKind::Edit,
                       .parent = "Layout1",
                       .left = 168,
                       .top = 48,
                       .width = 289,
                       .height = 22,
                       .tab_order = 4},
    ui::TControlLayout{.name = "Snap",
                       .kind = TControlKind::Button,
                       .parent = "Layout1",
                       .left = 208,
                       .top = 16,
                       .width = 80,
                       .height = 22,
                       .text = "Snap",
                       .tab_order = 2},
    ui::TControlLayout{.name = "Label3",
                       .kind = TControlKind::Label,
                       .parent = "Layout1",
                       .left = 168,
                       .top = 96,
                       .width = 38,
                       .height = 16,
                       .text = "Label3",
                       .auto_size = true,
                       .word_wrap = false},
};

class TQtForm : public ui::TForm {
 public:
  TQtForm() {
    ui::LoadFormLayout(*this,
                       {.caption = "Form1",
                        .client_width = 640,
                        .client_height = 528,
                        .position = ui::TFormPosition::DesktopCenter,
                        .on_activate = "FormActivate",
                        .controls = kControls},
                       ui::TLayoutBindings()
                           .Field("Image1", Image1)
                           .Field("Layout1", Layout1)
                           .Field("Start", Start)
                           .Field("ComboBox1", ComboBox1)
                           .Field("Edit1", Edit1)
                           .Field("Snap", Snap)
                           .Field("Label3", Label3)
                           .Handler("FormActivate", [this](runtime::TObject*) { ++activations; })
                           .Handler("StartClick",
                                    [this](runtime::TObject*) {
                                      log.push_back("click");
                                      if (fail_click)
                                        throw runtime::Exception("Saving bitmap failed.");
                                    })
                           .Handler("ComboBox1Change", [this](runtime::TObject*) {
                             log.push_back("change:" + ComboBox1->Text());
                           }));
  }
  QWidget* Window() const { return WindowHandle(); }

  ui::TImage* Image1 = nullptr;
  ui::TLayout* Layout1 = nullptr;
  ui::TButton* Start = nullptr;
  ui::TComboBox* ComboBox1 = nullptr;
  ui::TEdit* Edit1 = nullptr;
  ui::TButton* Snap = nullptr;
  ui::TLabel* Label3 = nullptr;
  std::vector<std::string> log;  // clicks and choices
  int activations = 0;
  bool fail_click = false;
};

class QtWidgetSetTest : public runtime_test::TRuntimeFixture {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char arg0[] = "qt_widget_set_test";
    static char* argv[] = {arg0, nullptr};
    if (QApplication::instance() == nullptr)
      qt_application_ = new QApplication(argc, argv);
  }
  static void TearDownTestSuite() {
    delete qt_application_;
    qt_application_ = nullptr;
  }
  void SetUp() override {
    TRuntimeFixture::SetUp();
    previous_ = ui::SetWidgetSet(&widgets_);
    form_ = ui::MakeForm<TQtForm>();
    form_->ComboBox1->AddItem("Camera A");
    form_->ComboBox1->AddItem("Camera B");
    form_->Show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form_->Window()));
    // The window manager's own activations (showing, and those that other windows on the
    // display cause later) are only counted, never expected exactly.
    shown_activations_ = form_->activations;
  }
  void TearDown() override {
    form_.reset();
    ui::SetWidgetSet(previous_);
    TRuntimeFixture::TearDown();
  }
  // The widget of a control, found by its kind and place in the panel.
  template <class W>
  W* Widget(const ui::TControl& control) {
    for (W* widget : form_->Window()->findChildren<W*>()) {
      if (widget->geometry() ==
          QRect(static_cast<int>(control.Left()), static_cast<int>(control.Top()),
                static_cast<int>(control.Width()), static_cast<int>(control.Height())))
        return widget;
    }
    ADD_FAILURE() << "no widget for " << control.Name();
    return nullptr;
  }

  static QApplication* qt_application_;
  ui::TQtWidgetSet widgets_;
  ui::IWidgetSet* previous_ = nullptr;
  std::unique_ptr<TQtForm> form_;
  int shown_activations_ = 0;
};

QApplication* QtWidgetSetTest::qt_application_ = nullptr;

TEST_F(QtWidgetSetTest, TheWindowShowsTheFormsCaptionSizeAndControls) {
  QWidget* window = form_->Window();
  EXPECT_EQ(window->windowTitle(), "Form1");
  EXPECT_EQ(window->size(), QSize(640, 528));
  EXPECT_GE(shown_activations_, 1);
  EXPECT_EQ(Widget<QWidget>(*form_->Layout1)->geometry(), QRect(0, 400, 640, 128));
  EXPECT_EQ(Widget<QPushButton>(*form_->Start)->text(), "Start");
  EXPECT_EQ(Widget<QComboBox>(*form_->ComboBox1)->count(), 2);
  EXPECT_EQ(Widget<QComboBox>(*form_->ComboBox1)->currentIndex(), -1);
  // The one-line label fits its text in QLabel's font.
  const QFontMetrics metrics(QApplication::font("QLabel"));
  EXPECT_EQ(form_->Label3->Width(), metrics.size(Qt::TextSingleLine, "Label3").width());
  form_->Label3->SetText("Picture saved as: /srv/Quorve/Database/images/Cust.bmp");
  EXPECT_EQ(Widget<QLabel>(*form_->Label3)->text(),
            "Picture saved as: /srv/Quorve/Database/images/Cust.bmp");
  // Centred on the desktop, as far as the window manager's frame allows.
  const QRect desktop = QGuiApplication::primaryScreen()->virtualGeometry();
  EXPECT_NEAR(window->frameGeometry().center().x(), desktop.center().x(), 16);
}

TEST_F(QtWidgetSetTest, ResizingTheWindowRealignsTheControls) {
  form_->Window()->resize(800, 600);
  QApplication::processEvents();
  EXPECT_EQ(form_->ClientWidth(), 800.0f);
  EXPECT_EQ(form_->Layout1->BoundsRect(), (imaging::TRectF{0, 472, 800, 600}));
  EXPECT_EQ(Widget<QWidget>(*form_->Layout1)->geometry(), QRect(0, 472, 800, 128));
  EXPECT_EQ(Widget<QWidget>(*form_->Image1)->geometry(), QRect(350, 196, 100, 80));
}

TEST_F(QtWidgetSetTest, ClicksChoicesAndTypingReachTheControls) {
  QTest::mouseClick(Widget<QPushButton>(*form_->Start), Qt::LeftButton);
  // Selecting from code is no choice of the user's.
  form_->ComboBox1->SetItemIndex(0);
  EXPECT_EQ(Widget<QComboBox>(*form_->ComboBox1)->currentIndex(), 0);
  QComboBox* combo = Widget<QComboBox>(*form_->ComboBox1);
  combo->setFocus();
  QTest::keyClick(combo, Qt::Key_Down);
  QLineEdit* edit = Widget<QLineEdit>(*form_->Edit1);
  QTest::keyClicks(edit, "Smith");
  EXPECT_EQ(form_->Edit1->Text(), "Smith");
  form_->Edit1->SetText("");
  EXPECT_EQ(edit->text(), "");
  EXPECT_EQ(form_->log, (std::vector<std::string>{"click", "change:Camera B"}));

  form_->Start->SetEnabled(false);
  EXPECT_FALSE(Widget<QPushButton>(*form_->Start)->isEnabled());
  QTest::mouseClick(Widget<QPushButton>(*form_->Start), Qt::LeftButton);
  EXPECT_EQ(form_->log.size(), 2u);
}

TEST_F(QtWidgetSetTest, TabFollowsTheFormsOrder) {
  // Focus lives in the active window; another test's window may have taken the activation.
  form_->Window()->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form_->Window()));
  form_->Start->SetFocus();
  ASSERT_TRUE(Widget<QPushButton>(*form_->Start)->hasFocus());
  const std::vector<std::string> expected{"ComboBox1", "Snap", "Edit1", "Start"};
  for (const std::string& name : expected) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_NE(form_->FocusedControl(), nullptr);
    EXPECT_EQ(form_->FocusedControl()->Name(), name);
  }
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
  EXPECT_EQ(form_->FocusedControl()->Name(), "Edit1");
}

TEST_F(QtWidgetSetTest, AnErrorInAHandlerIsShownAndClosingTheMainFormEndsTheLoop) {
  form_->fail_click = true;
  QTest::mouseClick(Widget<QPushButton>(*form_->Start), Qt::LeftButton);
  ASSERT_EQ(Platform().Boxes().size(), 1u);
  EXPECT_EQ(Platform().Boxes()[0].text, "Saving bitmap failed.");
  EXPECT_EQ(Platform().Boxes()[0].owner, form_.get());

  // Only the main form's close ends the loop; either way the window hides.
  form_->Window()->close();
  EXPECT_FALSE(form_->Window()->isVisible());
  EXPECT_EQ(Platform().QuitRequests(), 0);
}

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

TEST_F(QtWidgetSetTest, TheImagePaintsItsBitmapWhenItChanges) {
  QWidget* image = Widget<QWidget>(*form_->Image1);
  QApplication::processEvents();  // whatever the showing painted
  TPaintCounter paints;
  image->installEventFilter(&paints);
  imaging::TBitmap& bitmap = form_->Image1->Bitmap();
  bitmap.SetSize(100, 80);
  imaging::TBitmapData data;
  ASSERT_TRUE(bitmap.Map(imaging::TMapAccess::Write, data));
  for (int y = 0; y < 80; ++y) {
    auto* row = static_cast<std::uint8_t*>(data.Data) + static_cast<std::ptrdiff_t>(y) * data.Pitch;
    for (int x = 0; x < 100; ++x) {
      const bool left = x < 50;
      row[x * 4 + 0] = left ? 0xFF : 0x00;  // blue on the left
      row[x * 4 + 1] = 0x00;
      row[x * 4 + 2] = left ? 0x00 : 0xFF;  // red on the right
      row[x * 4 + 3] = 0xFF;
    }
  }
  bitmap.Unmap(data);
  // The change asks Qt for a repaint of the widget...
  QApplication::processEvents();
  EXPECT_GT(paints.count, 0);
  // ...and the widget paints the picture.
  const QImage shot = image->grab().toImage();
  EXPECT_EQ(shot.pixelColor(10, 40), QColor(0, 0, 255));
  EXPECT_EQ(shot.pixelColor(90, 40), QColor(255, 0, 0));
}

}  // namespace
