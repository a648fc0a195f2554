// The controls' events: clicks with their sender, the list's change only for the user's choice
// of another entry, typed text, and errors of handlers shown while the program goes on.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "runtime/exception.h"
#include "ui/controls/button.h"
#include "ui/controls/combo_box.h"
#include "ui/controls/edit.h"
#include "ui/forms/form.h"
#include "ui/forms/form_layout.h"
#include "ui/support/ui_fixture.h"

namespace {

using ui::TControlKind;

constexpr std::array kControls{
    ui::TControlLayout{.name = "Button1",
                       .kind = TControlKind::Button,
                       .text = "Go",
                       .tab_order = 0,
                       .event = "Button1Click"},
    ui::TControlLayout{.name = "ComboBox1",
                       .kind = TControlKind::ComboBox,
                       .tab_order = 1,
                       .event = "ComboBox1Change"},
    ui::TControlLayout{
        .name = "Edit1", .kind = TControlKind::Edit, .text = "stored", .tab_order = 2},
};

class TControlsForm : public ui::TForm {
 public:
  TControlsForm() {
    ui::LoadFormLayout(
        *this, {.client_width = 300, .client_height = 200, .controls = kControls},
        ui::TLayoutBindings()
            .Field("Button1", Button1)
            .Field("ComboBox1", ComboBox1)
            .Field("Edit1", Edit1)
            .Handler("Button1Click", [this](runtime::TObject* sender) { Handle("click", sender); })
            .Handler("ComboBox1Change",
                     [this](runtime::TObject* sender) { Handle("change", sender); }));
  }
  ui::TButton* Button1 = nullptr;
  ui::TComboBox* ComboBox1 = nullptr;
  ui::TEdit* Edit1 = nullptr;
  std::vector<std::string> log;
  std::function<void()> then;

 private:
  void Handle(const std::string& what, runtime::TObject* sender) {
    const auto* control = dynamic_cast<ui::TControl*>(sender);
    log.push_back(what + ":" + (control != nullptr ? control->Name() : "?") + ":" +
                  ComboBox1->Text());
    if (then)
      then();
  }
};

class ControlsTest : public ui_test::TUiFixture {
 protected:
  void SetUp() override {
    TUiFixture::SetUp();
    form_ = ui::MakeForm<TControlsForm>();
  }
  void TearDown() override {
    form_.reset();
    TUiFixture::TearDown();
  }
  std::unique_ptr<TControlsForm> form_;
};

TEST_F(ControlsTest, ListChangeIsRaisedOnlyWhenTheUserChoosesAnotherEntry) {
  form_->ComboBox1->AddItem("Camera A");
  form_->Show();
  form_->ComboBox1->AddItem("Camera B");  // after the native side exists
  form_->ComboBox1->AddItem("Camera A");
  EXPECT_EQ(PeerOf(*form_->ComboBox1).Items(),
            (std::vector<std::string>{"Camera A", "Camera B", "Camera A"}));
  EXPECT_EQ(form_->ComboBox1->ItemIndex(), -1);
  EXPECT_EQ(PeerOf(*form_->ComboBox1).ItemIndex(), -1);

  form_->ComboBox1->SetItemIndex(1);  // from code: no event
  EXPECT_EQ(PeerOf(*form_->ComboBox1).ItemIndex(), 1);
  PeerOf(*form_->ComboBox1).Choose(1);  // the same entry again: no event
  PeerOf(*form_->ComboBox1).Choose(2);
  PeerOf(*form_->ComboBox1).Choose(0);
  PeerOf(*form_->ComboBox1).Choose(0);
  EXPECT_EQ(form_->log,
            (std::vector<std::string>{"change:ComboBox1:Camera A", "change:ComboBox1:Camera A"}));
  EXPECT_EQ(form_->ComboBox1->ItemIndex(), 0);
  form_->ComboBox1->SetItemIndex(7);  // out of range selects nothing
  EXPECT_EQ(form_->ComboBox1->ItemIndex(), -1);
  EXPECT_EQ(form_->ComboBox1->Text(), "");
}

TEST_F(ControlsTest, ClickPassesTheButtonAsSender) {
  form_->Show();
  PeerOf(*form_->Button1).Click();
  form_->Button1->Click();  // from code as well
  EXPECT_EQ(form_->log, (std::vector<std::string>{"click:Button1:", "click:Button1:"}));
}

TEST_F(ControlsTest, TypedTextIsTheEditsTextAndCodeReachesTheNativeSide) {
  form_->Show();
  EXPECT_EQ(PeerOf(*form_->Edit1).Text(), "stored");
  PeerOf(*form_->Edit1).Type("Smith");
  EXPECT_EQ(form_->Edit1->Text(), "Smith");
  form_->Edit1->SetText("");
  EXPECT_EQ(PeerOf(*form_->Edit1).Text(), "");
  form_->Button1->SetText("Stop");
  EXPECT_EQ(PeerOf(*form_->Button1).Text(), "Stop");
}

TEST_F(ControlsTest, AnErrorEndsTheHandlerIsShownAndTheProgramGoesOn) {
  form_->Show();
  form_->then = [this] {
    form_->Edit1->SetText("changed before the error");
    throw runtime::EInOutError("Unable to create directory");
  };
  PeerOf(*form_->Button1).Click();
  ASSERT_EQ(Platform().Boxes().size(), 1u);
  EXPECT_EQ(Platform().Boxes()[0].text, "Unable to create directory.");
  EXPECT_EQ(Platform().Boxes()[0].owner, form_.get());
  // What the handler did before the error stays.
  EXPECT_EQ(form_->Edit1->Text(), "changed before the error");

  // A silent abort shows nothing; the next click works as before.
  form_->then = [] { throw runtime::EAbort("quiet"); };
  PeerOf(*form_->Button1).Click();
  form_->then = nullptr;
  PeerOf(*form_->Button1).Click();
  EXPECT_EQ(Platform().Boxes().size(), 1u);
  EXPECT_EQ(form_->log.size(), 3u);
}

}  // namespace
