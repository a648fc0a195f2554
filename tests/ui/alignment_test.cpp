// Alignment carried out by the form and by containers: a bottom-docked panel and a centred
// control, again on every resize and every size change of a child; one-line labels that fit
// their text.
#include <gtest/gtest.h>

#include <array>

#include "ui/controls/image.h"
#include "ui/controls/label.h"
#include "ui/controls/layout.h"
#include "ui/forms/form.h"
#include "ui/forms/form_layout.h"
#include "ui/support/ui_fixture.h"

namespace {

using imaging::TRectF;
using ui::TAlignLayout;
using ui::TControlKind;

constexpr std::array kControls{
    ui::TControlLayout{.name = "Image1",
                       .kind = TControlKind::Image,
                       .width = 319,
                       .height = 235,
                       .align = TAlignLayout::Center},
    ui::TControlLayout{.name = "Layout1",
                       .kind = TControlKind::Layout,
                       .left = 0,
                       .top = 400,
                       .width = 640,
                       .height = 128,
                       .align = TAlignLayout::MostBottom},
    ui::TControlLayout{.name = "Label2",
                       .kind = TControlKind::Label,
                       .parent = "Layout1",
                       .left = 168,
                       .top = 72,
                       .width = 38,
                       .height = 16,
                       .text = "Label2",
                       .auto_size = true,
                       .word_wrap = false},
    ui::TControlLayout{.name = "Wrapping",
                       .kind = TControlKind::Label,
                       .parent = "Layout1",
                       .left = 8,
                       .top = 8,
                       .width = 50,
                       .height = 17,
                       .text = "wraps",
                       .auto_size = true,
                       .word_wrap = true},
    ui::TControlLayout{.name = "Fixed",
                       .kind = TControlKind::Label,
                       .parent = "Layout1",
                       .left = 8,
                       .top = 30,
                       .width = 50,
                       .height = 17,
                       .text = "fixed"},
};

class TAlignForm : public ui::TForm {
 public:
  TAlignForm() {
    ui::LoadFormLayout(
        *this,
        {.caption = "Form1", .client_width = 640, .client_height = 528, .controls = kControls},
        ui::TLayoutBindings()
            .Field("Image1", Image1)
            .Field("Layout1", Layout1)
            .Field("Label2", Label2)
            .Field("Wrapping", Wrapping)
            .Field("Fixed", Fixed));
  }
  ui::TImage* Image1 = nullptr;
  ui::TLayout* Layout1 = nullptr;
  ui::TLabel* Label2 = nullptr;
  ui::TLabel* Wrapping = nullptr;
  ui::TLabel* Fixed = nullptr;
};

struct TResizeCase {
  float client_width, client_height;
  TRectF layout, image;
};

class AlignmentTest : public ui_test::TUiFixture,
                      public ::testing::WithParamInterface<TResizeCase> {};

TEST_P(AlignmentTest, ResizingTheWindowDocksThePanelAndCentresTheImage) {
  auto form = ui::MakeForm<TAlignForm>();
  form->Show();
  WindowOf(*form).Resize(GetParam().client_width, GetParam().client_height);
  EXPECT_EQ(form->Layout1->BoundsRect(), GetParam().layout);
  EXPECT_EQ(form->Image1->BoundsRect(), GetParam().image);
  // The native sides follow.
  EXPECT_EQ(PeerOf(*form->Layout1).Bounds(), GetParam().layout);
  EXPECT_EQ(PeerOf(*form->Image1).Bounds(), GetParam().image);
}

INSTANTIATE_TEST_SUITE_P(
    ClientSizes, AlignmentTest,
    ::testing::Values(
        // The stored size: 640 x 400 left above the panel.
        TResizeCase{640, 528, {0, 400, 640, 528}, {160, 82, 479, 317}},
        TResizeCase{1000, 700, {0, 572, 1000, 700}, {340, 168, 659, 403}},
        // Odd remainders are truncated: (641 - 319) / 2 = 161, (401 - 235) / 2 = 83.
        TResizeCase{641, 529, {0, 401, 641, 529}, {161, 83, 480, 318}},
        // Smaller than the image: centred all the same, truncated toward 0, past the edges.
        TResizeCase{300, 200, {0, 72, 300, 200}, {-9, -81, 310, 154}},
        // Lower than the panel: the panel keeps its height and reaches above the top.
        TResizeCase{640, 100, {0, -28, 640, 100}, {160, -131, 479, 104}}));

class AlignmentChangeTest : public ui_test::TUiFixture {};

TEST_F(AlignmentChangeTest, TheStoredLayoutIsAlignedWhenLoaded) {
  auto form = ui::MakeForm<TAlignForm>();
  EXPECT_EQ(form->Layout1->BoundsRect(), (TRectF{0, 400, 640, 528}));
  EXPECT_EQ(form->Image1->BoundsRect(), (TRectF{160, 82, 479, 317}));
}

TEST_F(AlignmentChangeTest, ChangingTheSizeOfACentredChildCentresItAgain) {
  auto form = ui::MakeForm<TAlignForm>();
  form->Show();
  // Width first, then height, as the frame handler sets them.
  form->Image1->SetWidth(640);
  EXPECT_EQ(form->Image1->BoundsRect(), (TRectF{0, 82, 640, 317}));
  form->Image1->SetHeight(480);
  EXPECT_EQ(form->Image1->BoundsRect(), (TRectF{0, -40, 640, 440}));
  // A position set from code does not survive the alignment.
  form->Image1->SetPosition(5, 5);
  EXPECT_EQ(form->Image1->BoundsRect(), (TRectF{0, -40, 640, 440}));
  // The panel's height decides what is left for the image.
  form->Layout1->SetHeight(200);
  EXPECT_EQ(form->Layout1->BoundsRect(), (TRectF{0, 328, 640, 528}));
  EXPECT_EQ(form->Image1->BoundsRect(), (TRectF{0, -76, 640, 404}));
}

TEST_F(AlignmentChangeTest, AlignmentsAreCarriedOutInAControlsOwnClientArea) {
  auto form = ui::MakeForm<TAlignForm>();
  auto* inner = form->InsertComponent(std::make_unique<ui::TLayout>());
  inner->SetSize(50, 20);
  inner->SetAlign(TAlignLayout::Center);
  inner->SetParent(form->Layout1);
  EXPECT_EQ(inner->BoundsRect(), (TRectF{295, 54, 345, 74}));
  // The panel grows with the window; its centred child follows.
  form->SetClientSize(840, 528);
  EXPECT_EQ(inner->BoundsRect(), (TRectF{395, 54, 445, 74}));
}

TEST_F(AlignmentChangeTest, OneLineLabelsFitTheirTextOthersKeepTheirSize) {
  auto form = ui::MakeForm<TAlignForm>();
  // As stored, until the text changes or the native side measures it.
  EXPECT_EQ(form->Label2->BoundsRect(), (TRectF{168, 72, 206, 88}));
  form->Show();
  EXPECT_EQ(form->Label2->BoundsRect(), (TRectF{168, 72, 168 + 7 * 6, 88}));  // "Label2"
  const std::string long_text = "Pictures will be saved to:  /srv/Quorve/Database/images";
  form->Label2->SetText(long_text);
  EXPECT_EQ(form->Label2->Width(), 7.0f * static_cast<float>(long_text.size()));
  EXPECT_EQ(form->Label2->Height(), 16.0f);
  // No further than the panel's right edge, growing back when the window widens.
  const std::string too_long(100, 'x');
  form->Label2->SetText(too_long);
  EXPECT_EQ(form->Label2->BoundsRect(), (TRectF{168, 72, 640, 88}));
  EXPECT_EQ(PeerOf(*form->Label2).Text(), too_long);
  form->SetClientSize(1000, 528);
  EXPECT_EQ(form->Label2->BoundsRect(), (TRectF{168, 72, 868, 88}));
  form->SetClientSize(640, 528);
  EXPECT_EQ(form->Label2->BoundsRect(), (TRectF{168, 72, 640, 88}));
  form->Label2->SetText("");
  EXPECT_EQ(form->Label2->Width(), 0.0f);
  // Multi-byte characters count once.
  form->Label2->SetText("\xC3\xA9t\xC3\xA9");
  EXPECT_EQ(form->Label2->Width(), 21.0f);
  EXPECT_EQ(PeerOf(*form->Label2).Bounds().Width(), 21.0f);
  EXPECT_EQ(PeerOf(*form->Label2).Text(), "\xC3\xA9t\xC3\xA9");

  form->Wrapping->SetText("a much longer text than before");
  form->Fixed->SetText("a much longer text than before");
  EXPECT_EQ(form->Wrapping->BoundsRect(), (TRectF{8, 8, 58, 25}));
  EXPECT_EQ(form->Fixed->BoundsRect(), (TRectF{8, 30, 58, 47}));
}

}  // namespace
