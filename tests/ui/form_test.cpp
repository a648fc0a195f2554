// The form's life cycle as the window logic sees it: creation, activation timing, caption,
// placement on the first showing, closing and destruction.
#include "ui/forms/form.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "runtime/application.h"
#include "runtime/exception.h"
#include "ui/controls/button.h"
#include "ui/controls/label.h"
#include "ui/forms/form_layout.h"
#include "ui/support/ui_fixture.h"

namespace {

using ui::TControlKind;

constexpr std::array kControls{
    ui::TControlLayout{.name = "Button1",
                       .kind = TControlKind::Button,
                       .left = 8,
                       .top = 8,
                       .width = 80,
                       .height = 22,
                       .text = "Go",
                       .tab_order = 0,
                       .event = "Button1Click"},
    ui::TControlLayout{.name = "Label1",
                       .kind = TControlKind::Label,
                       .left = 8,
                       .top = 40,
                       .width = 60,
                       .height = 17,
                       .text = "text"},
};

// A form that logs its handlers and what they saw.
class TLogForm : public ui::TForm {
 public:
  ~TLogForm() override { Log("~TLogForm"); }

  explicit TLogForm(ui::TFormPosition position = ui::TFormPosition::Designed) {
    const ui::TFormLayout layout{.caption = "Form1",
                                 .client_width = 300,
                                 .client_height = 200,
                                 .left = 10,
                                 .top = 20,
                                 .position = position,
                                 .on_create = "FormCreate",
                                 .on_activate = "FormActivate",
                                 .on_destroy = "FormDestroy",
                                 .controls = kControls};
    ui::LoadFormLayout(*this, layout,
                       ui::TLayoutBindings()
                           .Field("Button1", Button1)
                           .Field("Label1", Label1)
                           .Handler("FormCreate", [this](runtime::TObject*) { FormCreate(); })
                           .Handler("FormActivate", [this](runtime::TObject*) { FormActivate(); })
                           .Handler("FormDestroy", [this](runtime::TObject*) { FormDestroy(); })
                           .Handler("Button1Click", [this](runtime::TObject*) { Click(); }));
  }

  ui::TButton* Button1 = nullptr;
  ui::TLabel* Label1 = nullptr;
  std::vector<std::string>* log = nullptr;  // not owning; set by the test
  std::function<void()> on_activate;
  std::function<void()> on_click;

 private:
  void Log(const std::string& entry) {
    if (log != nullptr)
      log->push_back(entry);
  }
  void FormCreate() {
    // Every control exists; the window is neither made nor shown.
    Log("create:" + Button1->Text() + (Peer() == nullptr ? ":no window" : ":window"));
  }
  void FormActivate() {
    Log("activate");
    if (on_activate)
      on_activate();
  }
  void FormDestroy() { Log("destroy:" + Label1->Text()); }
  void Click() {
    if (on_click)
      on_click();
  }
};

class FormTest : public ui_test::TUiFixture {
 protected:
  std::unique_ptr<TLogForm> MakeLogForm() {
    auto form = ui::MakeForm<TLogForm>();
    form->log = &log_;
    return form;
  }
  std::vector<std::string> log_;
};

TEST_F(FormTest, CreateRunsOnceAtTheEndOfConstructionAndDestroyFirstInTheDestruction) {
  std::vector<std::string> log;
  {
    // The log is set before construction ends only through the handler's own view of it.
    struct TEarlyLog : TLogForm {
      explicit TEarlyLog(std::vector<std::string>* target) { log = target; }
    };
    auto form = ui::MakeForm<TEarlyLog>(&log);
    EXPECT_EQ(log, (std::vector<std::string>{"create:Go:no window"}));
    form->Show();
    form->Label1->SetText("still there");
  }
  // The handler runs while the whole form still exists.
  EXPECT_EQ(log, (std::vector<std::string>{"create:Go:no window", "activate", "destroy:still there",
                                           "~TLogForm"}));
}

TEST_F(FormTest, ActivationHandlerRunsOnEachGainOfActivationOnly) {
  auto form = MakeLogForm();
  form->Show();  // the showing activates the window
  ui::testing_support::THeadlessFormPeer& window = WindowOf(*form);
  struct TStep {
    const char* what;
    std::function<void()> act;
    std::size_t runs;
  };
  const TStep steps[] = {
      {"shown", [] {}, 1},
      {"activated while active", [&] { window.Activate(); }, 1},
      {"deactivated", [&] { window.Deactivate(); }, 1},
      {"deactivated again", [&] { window.Deactivate(); }, 1},
      {"activated after another window", [&] { window.Activate(); }, 2},
      {"minimised", [&] { window.Minimize(); }, 2},
      {"activated while minimised", [&] { window.Activate(); }, 2},
      {"restored", [&] { window.Restore(); }, 3},
  };
  for (const TStep& step : steps) {
    step.act();
    EXPECT_EQ(log_.size(), step.runs) << step.what;
  }
}

TEST_F(FormTest, ActivationDuringTheHandlerDoesNotRunItAgain) {
  auto form = MakeLogForm();
  int depth = 0;
  form->on_activate = [&] {
    ++depth;
    // The handler's own doing (a box opened and closed) deactivates and activates the window.
    WindowOf(*form).Deactivate();
    WindowOf(*form).Activate();
    --depth;
  };
  form->Show();
  EXPECT_EQ(log_, std::vector<std::string>{"activate"});
  // The window counts as active afterwards: activating it again runs nothing.
  WindowOf(*form).Activate();
  EXPECT_EQ(log_, std::vector<std::string>{"activate"});
  EXPECT_EQ(depth, 0);
}

TEST_F(FormTest, NoActivationHandlerOnceTheApplicationTerminates) {
  auto form = MakeLogForm();
  form->Show();
  WindowOf(*form).Deactivate();
  WindowOf(*form).Activate();
  ASSERT_EQ(log_.size(), 2u);
  WindowOf(*form).Deactivate();
  ASSERT_TRUE(App().Terminate());
  WindowOf(*form).Activate();
  EXPECT_EQ(log_.size(), 2u);
}

TEST_F(FormTest, ClosingTheBoxOfAnErrorReactivatesTheWindow) {
  UseModalBoxes();
  auto form = MakeLogForm();
  form->on_click = [] { throw runtime::Exception("Saving bitmap failed."); };
  form->Show();
  PeerOf(*form->Button1).Click();
  ASSERT_EQ(Platform().Boxes().size(), 1u);
  EXPECT_EQ(Platform().Boxes()[0].text, "Saving bitmap failed.");
  // The screen's active form owns the box.
  EXPECT_EQ(Platform().Boxes()[0].owner, form.get());
  EXPECT_EQ(log_, (std::vector<std::string>{"activate", "activate"}));
}

TEST_F(FormTest, CaptionRetitlesTheApplicationOnlyForTheMainForm) {
  Platform().SetTitle("untouched");
  auto other = MakeLogForm();
  other->SetCaption("Other");
  EXPECT_EQ(Platform().GetTitle(), "untouched");

  TLogForm* main_form = nullptr;
  App().CreateForm(ui::FormFactory<TLogForm>(), main_form);
  App().RealCreateForms();  // builds and shows the main form
  ASSERT_EQ(App().MainForm(), main_form);
  main_form->SetCaption("Web camera and capture.");
  EXPECT_EQ(WindowOf(*main_form).Caption(), "Web camera and capture.");
  EXPECT_EQ(Platform().GetTitle(), "Web camera and capture.");
  // The same text again does nothing.
  Platform().SetTitle("changed elsewhere");
  main_form->SetCaption("Web camera and capture.");
  EXPECT_EQ(Platform().GetTitle(), "changed elsewhere");
}

struct TPlacementCase {
  const char* name;
  ui::TFormPosition position;
  imaging::TRectF desktop;
  imaging::TPointF frame_margins;
  imaging::TPointF expected;
};

class FormPlacementTest : public FormTest, public ::testing::WithParamInterface<TPlacementCase> {};

TEST_P(FormPlacementTest, FirstShowingPlacesTheFrame) {
  const TPlacementCase& c = GetParam();
  widgets_.SetDesktopRect(c.desktop);
  widgets_.SetFrameMargins(c.frame_margins.X, c.frame_margins.Y);
  auto form = ui::MakeForm<TLogForm>(c.position);
  form->Show();
  EXPECT_EQ(WindowOf(*form).WindowPos(), c.expected);
  EXPECT_EQ(form->Left(), c.expected.X);
  EXPECT_EQ(form->Top(), c.expected.Y);
  // Later showings leave the window where the user put it.
  form->Hide();
  WindowOf(*form).SetWindowPos(5, 6);
  form->PeerMoved(5, 6);
  form->Show();
  EXPECT_EQ(WindowOf(*form).WindowPos(), (imaging::TPointF{5, 6}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FormPlacementTest,
    ::testing::Values(
        // 300 x 200 client: (1280 - 300) / 2, (1024 - 200) / 2.
        TPlacementCase{
            "centre", ui::TFormPosition::DesktopCenter, {0, 0, 1280, 1024}, {0, 0}, {490, 412}},
        // The frame counts: 316 x 239 outside, odd remainders truncated.
        TPlacementCase{
            "frame", ui::TFormPosition::DesktopCenter, {0, 0, 1280, 1024}, {16, 39}, {482, 392}},
        // Two displays side by side, the left one at negative coordinates.
        TPlacementCase{"two displays",
                       ui::TFormPosition::DesktopCenter,
                       {-1920, 0, 1280, 1080},
                       {0, 0},
                       {-470, 440}},
        TPlacementCase{
            "designed", ui::TFormPosition::Designed, {0, 0, 1280, 1024}, {0, 0}, {10, 20}}),
    [](const auto& param_info) {
      std::string name = param_info.param.name;
      for (char& ch : name) {
        if (ch == ' ')
          ch = '_';
      }
      return name;
    });

TEST_F(FormTest, ClosingTheMainFormEndsTheLoopAnotherFormOnlyHides) {
  TLogForm* main_form = nullptr;
  App().CreateForm(ui::FormFactory<TLogForm>(), main_form);
  App().RealCreateForms();
  auto other = MakeLogForm();
  other->Show();

  WindowOf(*other).Close();
  EXPECT_FALSE(other->Visible());
  EXPECT_EQ(Platform().QuitRequests(), 0);

  WindowOf(*main_form).Close();
  EXPECT_FALSE(main_form->Visible());
  EXPECT_EQ(Platform().QuitRequests(), 1);
}

TEST_F(FormTest, ErrorOfTheDestructionHandlerIsReportedAndTheControlsStillGo) {
  struct TFailingDestroy : TLogForm {
    TFailingDestroy() {
      SetOnDestroy([](runtime::TObject*) { throw runtime::Exception("destroy failed"); });
    }
  };
  { auto form = ui::MakeForm<TFailingDestroy>(); }
  ASSERT_EQ(Platform().Boxes().size(), 1u);
  EXPECT_EQ(Platform().Boxes()[0].text, "destroy failed.");
}

}  // namespace
