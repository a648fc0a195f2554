// The image control as the window framework hosts it: the hosted image sees the control's size,
// its repaint requests reach the native side, and a size change repaints.
#include <gtest/gtest.h>

#include <memory>

#include "imaging/bitmap/bitmap.h"
#include "imaging/bitmap/bitmap_data.h"
#include "imaging/support/recording_canvas.h"
#include "ui/controls/image.h"
#include "ui/forms/form.h"
#include "ui/support/ui_fixture.h"

namespace {

class TImageForm : public ui::TForm {
 public:
  TImageForm() {
    SetClientSize(640, 400);
    Image1 = InsertComponent(std::make_unique<ui::TImage>());
    Image1->SetSize(319, 235);
    Image1->SetAlign(ui::TAlignLayout::Center);
    Image1->SetParent(this);
  }
  ui::TImage* Image1;
};

void Fill(imaging::TBitmap& bitmap, int width, int height) {
  bitmap.SetSize(width, height);
  imaging::TBitmapData data;
  ASSERT_TRUE(bitmap.Map(imaging::TMapAccess::Write, data));
  bitmap.Unmap(data);
}

class ImageHostTest : public ui_test::TUiFixture {};

TEST_F(ImageHostTest, ChangesOfTheBitmapAndOfTheSizeAskTheWindowForARepaint) {
  auto form = ui::MakeForm<TImageForm>();
  form->Show();
  ui::testing_support::THeadlessControl& peer = PeerOf(*form->Image1);
  const int before = peer.RepaintRequests();
  Fill(form->Image1->Bitmap(), 640, 480);  // a new size, then a mapped write
  EXPECT_EQ(peer.RepaintRequests(), before + 2);
  form->Image1->SetWidth(640);
  form->Image1->SetHeight(480);
  EXPECT_EQ(peer.RepaintRequests(), before + 4);
  form->Image1->SetPosition(1, 1);  // the alignment puts it back: no size change
  EXPECT_EQ(peer.RepaintRequests(), before + 4);
}

TEST_F(ImageHostTest, PaintingDrawsTheBitmapFittedIntoTheControl) {
  auto form = ui::MakeForm<TImageForm>();
  form->Show();
  Fill(form->Image1->Bitmap(), 640, 480);
  imaging_test::TRecordingCanvas canvas;
  PeerOf(*form->Image1).Paint(canvas);
  ASSERT_EQ(canvas.draws.size(), 1u);
  // Shrunk to fit the stored 319 x 235, centred: ratio 480 / 235.
  EXPECT_EQ(canvas.draws[0].dst, (imaging::TRectF{3, 0, 316, 235}));
  // Sized to the frame, it is drawn pixel for pixel.
  form->Image1->SetSize(640, 480);
  PeerOf(*form->Image1).Paint(canvas);
  ASSERT_EQ(canvas.draws.size(), 2u);
  EXPECT_EQ(canvas.draws[1].dst, (imaging::TRectF{0, 0, 640, 480}));
  EXPECT_EQ(canvas.draws[1].src, (imaging::TRectF{0, 0, 640, 480}));
}

}  // namespace
