#include "imaging/control/image.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "imaging/bitmap/bitmap.h"
#include "imaging/bitmap/bitmap_data.h"
#include "imaging/codecs/bitmap_files.h"
#include "imaging/codecs/register_codecs.h"
#include "imaging/control/bitmap_of_item.h"
#include "imaging/control/scale_changed_message.h"
#include "imaging/imaging_errors.h"
#include "imaging/support/com_scope.h"
#include "imaging/support/recording_canvas.h"
#include "runtime/exception.h"
#include "runtime/message_manager.h"
#include "runtime/stream.h"

namespace imaging {

void PrintTo(const TRectF& r, std::ostream* os) {
  *os << "(" << r.Left << ", " << r.Top << ", " << r.Right << ", " << r.Bottom << ")";
}

namespace {

using imaging_test::TFakeImageHost;
using imaging_test::TRecordingCanvas;

// Fills a bitmap of the given size with one opaque colour through a Write mapping.
void Fill(TBitmap& bitmap, int width, int height, TAlphaColor color = 0xFF336699) {
  bitmap.SetSize(width, height);
  TBitmapData data;
  ASSERT_TRUE(bitmap.Map(TMapAccess::Write, data));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x)
      data.SetPixel(x, y, color);
  }
  bitmap.Unmap(data);
}

class ImageTest : public testing::Test {
 protected:
  ImageTest() { image.SetHost(&host); }

  TFakeImageHost host;
  TImage image;
};

TEST_F(ImageTest, NewControlDefaults) {
  EXPECT_EQ(image.WrapMode(), TImageWrapMode::Fit);
  EXPECT_EQ(image.MarginWrapMode(), TImageWrapMode::Stretch);
  EXPECT_FALSE(image.DisableInterpolation());
  EXPECT_TRUE(image.BitmapMargins().IsEmpty());
  ASSERT_NE(image.MultiResBitmap(), nullptr);
  ASSERT_EQ(image.MultiResBitmap()->Count(), 1);
  const TCustomBitmapItem& item = image.MultiResBitmap()->Items(0);
  EXPECT_FLOAT_EQ(item.Scale(), 1.0f);
  EXPECT_TRUE(item.Fixed());
  EXPECT_TRUE(item.Dormant());
  EXPECT_TRUE(item.IsEmpty());
  EXPECT_EQ(image.MultiResBitmap()->TransparentColor(), 0x1FFFFFFFu);
  EXPECT_EQ(image.CurrentBitmap(), nullptr);
  EXPECT_FLOAT_EQ(image.CurrentScale(), 0);
  EXPECT_EQ(host.repaints, 0);
}

TEST_F(ImageTest, BitmapReadGivesTheItemBitmapEveryTime) {
  TBitmap& first = image.Bitmap();
  EXPECT_TRUE(first.IsEmpty());
  EXPECT_EQ(&first, image.MultiResBitmap()->Items(0).AwakeBitmap());
  EXPECT_EQ(&image.Bitmap(), &first);  // empty: found as the exact-scale item
  Fill(first, 4, 3);
  EXPECT_EQ(&image.Bitmap(), &first);  // not empty: found as the nearest item
  EXPECT_EQ(image.MultiResBitmap()->Count(), 1);
  EXPECT_EQ(image.MultiResBitmap()->Items(0).Width(), 4);
  EXPECT_EQ(image.MultiResBitmap()->Items(0).Height(), 3);
}

TEST_F(ImageTest, BitmapWriteSharesTheSourcePicture) {
  TBitmap source;
  Fill(source, 8, 6);
  image.SetBitmap(&source);
  EXPECT_TRUE(image.Bitmap().EqualsBitmap(source));
  EXPECT_EQ(&image.Bitmap().Image(), &source.Image());
}

// One repaint request per change of the shown bitmap; none for what changes nothing.
struct RepaintCase {
  const char* name;
  std::function<void(TImage&)> action;
  int expected_repaints;
};

class ImageRepaintTest : public testing::TestWithParam<RepaintCase> {};

TEST_P(ImageRepaintTest, CountsRequests) {
  TFakeImageHost host;
  TImage image;
  image.SetHost(&host);
  Fill(image.Bitmap(), 16, 8);
  TRecordingCanvas canvas;
  image.Paint(canvas);  // the item of scale 1.0 is now the current one
  host.repaints = 0;
  GetParam().action(image);
  EXPECT_EQ(host.repaints, GetParam().expected_repaints) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ImageRepaintTest,
    testing::Values(
        RepaintCase{"Map(Write)+Unmap",
                    [](TImage& i) {
                      TBitmapData d;
                      ASSERT_TRUE(i.Bitmap().Map(TMapAccess::Write, d));
                      i.Bitmap().Unmap(d);
                    },
                    1},
        RepaintCase{"Map(ReadWrite)+Unmap",
                    [](TImage& i) {
                      TBitmapData d;
                      ASSERT_TRUE(i.Bitmap().Map(TMapAccess::ReadWrite, d));
                      i.Bitmap().Unmap(d);
                    },
                    1},
        RepaintCase{"Map(Read)+Unmap",
                    [](TImage& i) {
                      TBitmapData d;
                      ASSERT_TRUE(i.Bitmap().Map(TMapAccess::Read, d));
                      i.Bitmap().Unmap(d);
                    },
                    0},
        RepaintCase{"SetSize to a new size", [](TImage& i) { i.Bitmap().SetSize(640, 480); }, 1},
        RepaintCase{"SetSize to the same size", [](TImage& i) { i.Bitmap().SetSize(16, 8); }, 0},
        RepaintCase{"a new frame of a new size", [](TImage& i) { Fill(i.Bitmap(), 640, 480); }, 2},
        RepaintCase{"WrapMode to its value", [](TImage& i) { i.SetWrapMode(TImageWrapMode::Fit); },
                    0},
        RepaintCase{"WrapMode to another",
                    [](TImage& i) { i.SetWrapMode(TImageWrapMode::Stretch); }, 1},
        RepaintCase{"MarginWrapMode to its value",
                    [](TImage& i) { i.SetMarginWrapMode(TImageWrapMode::Stretch); }, 0},
        RepaintCase{"MarginWrapMode to another",
                    [](TImage& i) { i.SetMarginWrapMode(TImageWrapMode::Tile); }, 1},
        RepaintCase{"DisableInterpolation on", [](TImage& i) { i.SetDisableInterpolation(true); },
                    1},
        RepaintCase{"a margin", [](TImage& i) { i.BitmapMargins().SetLeft(2); }, 1},
        RepaintCase{"a margin to its value", [](TImage& i) { i.BitmapMargins().SetLeft(0); }, 0},
        RepaintCase{"the window's scale changed", [](TImage& i) { i.ScaleChanged(); }, 1},
        RepaintCase{"a scale-changed message",
                    [](TImage&) {
                      runtime::TMessageManager::DefaultManager().Send(nullptr,
                                                                      TScaleChangedMessage());
                    },
                    1},
        RepaintCase{"Assign of a bitmap",
                    [](TImage& i) {
                      TBitmap b(3, 3);
                      i.SetBitmap(&b);
                    },
                    1},
        RepaintCase{"bitmap changes while loading",
                    [](TImage& i) {
                      i.SetLoading(true);
                      Fill(i.Bitmap(), 32, 32);
                      i.SetLoading(false);
                    },
                    0},
        RepaintCase{"changes inside BeginUpdate/EndUpdate",
                    [](TImage& i) {
                      i.MultiResBitmap()->BeginUpdate();
                      Fill(i.Bitmap(), 32, 32);
                      Fill(i.Bitmap(), 64, 32);
                      i.MultiResBitmap()->EndUpdate();
                    },
                    1}),
    [](const testing::TestParamInfo<RepaintCase>& param_info) {
      std::string name = param_info.param.name;
      for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c)))
          c = '_';
      }
      return name;
    });

TEST_F(ImageTest, FirstFrameRepaintsBeforeAnyPaint) {
  // The camera window's first frame: nothing painted yet, so no current scale.
  Fill(image.Bitmap(), 64, 48);
  EXPECT_EQ(host.repaints, 2);  // SetSize, then Unmap
  EXPECT_FLOAT_EQ(image.CurrentScale(), 1.0f);
  EXPECT_EQ(image.CurrentBitmap(), &image.Bitmap());
}

TEST_F(ImageTest, ChangeOfAnItemNotShownDoesNotRepaint) {
  Fill(image.Bitmap(), 16, 8);
  TCustomBitmapItem& hi_res = image.MultiResBitmap()->AddScaled(2.0f);
  TRecordingCanvas canvas;
  image.Paint(canvas);
  ASSERT_FLOAT_EQ(image.CurrentScale(), 1.0f);
  host.repaints = 0;
  Fill(hi_res.Bitmap(), 32, 16);
  EXPECT_EQ(host.repaints, 0);
  EXPECT_FLOAT_EQ(image.CurrentScale(), 1.0f);
  // On a window of scale 2 the same change is the shown one.
  host.scale = 2.0f;
  image.Paint(canvas);
  ASSERT_FLOAT_EQ(image.CurrentScale(), 2.0f);
  host.repaints = 0;
  Fill(hi_res.Bitmap(), 8, 8);
  EXPECT_EQ(host.repaints, 2);
}

TEST_F(ImageTest, ReadOnAWindowOfAnotherScaleAddsAnItemOfThatScale) {
  host.scale = 2.0f;
  TBitmap& bitmap = image.Bitmap();
  ASSERT_EQ(image.MultiResBitmap()->Count(), 2);
  const TCustomBitmapItem& added = image.MultiResBitmap()->Items(1);
  EXPECT_FLOAT_EQ(added.Scale(), 2.0f);
  EXPECT_FALSE(added.Fixed());
  EXPECT_EQ(&bitmap, added.AwakeBitmap());
  EXPECT_FLOAT_EQ(bitmap.BitmapScale(), 2.0f);
  EXPECT_EQ(&image.Bitmap(), &bitmap);
  EXPECT_EQ(image.MultiResBitmap()->Count(), 2);
}

TEST_F(ImageTest, ReadOnAWindowOfAnImpossibleScaleLeavesNoItemBehind) {
  host.scale = 150.0f;
  try {
    image.Bitmap();
    FAIL() << "no error";
  } catch (const EMultiResBitmap& e) {
    EXPECT_EQ(e.Message(), "Value must be between 0 and 100");
  }
  EXPECT_EQ(image.MultiResBitmap()->Count(), 1);
}

class TImageWithoutItems : public TImage {
 public:
  std::string_view ClassName() const override { return "TImageWithoutItems"; }

 protected:
  std::unique_ptr<TFixedMultiResBitmap> CreateMultiResBitmap() override { return nullptr; }
};

struct NotCreatedCase {
  const char* name;
  float scale;
  bool without_items;
  const char* message;
};

class ImageNotCreatedTest : public testing::TestWithParam<NotCreatedCase> {};

TEST_P(ImageNotCreatedTest, LookupRaisesInvalidOperation) {
  TFakeImageHost host;
  host.scale = GetParam().scale;
  std::unique_ptr<TImage> image = GetParam().without_items ? std::make_unique<TImageWithoutItems>()
                                                           : std::make_unique<TImage>();
  image->SetHost(&host);
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      if (attempt == 0) {
        image->Bitmap();
      } else {
        TRecordingCanvas canvas;
        image->Paint(canvas);
      }
      ADD_FAILURE() << "no error, attempt " << attempt;
    } catch (const runtime::EInvalidOperation& e) {
      EXPECT_EQ(e.Message(), GetParam().message);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ImageNotCreatedTest,
    testing::Values(NotCreatedCase{"scale0", 0.0f, false, "Instance of \"TImage\" not created"},
                    NotCreatedCase{"negative", -1.0f, false, "Instance of \"TImage\" not created"},
                    NotCreatedCase{"noitems", 1.0f, true,
                                   "Instance of \"TImageWithoutItems\" not created"}),
    [](const testing::TestParamInfo<NotCreatedCase>& param_info) { return param_info.param.name; });

// What Paint hands to the canvas for each wrap mode.
struct PaintCase {
  const char* name;
  TImageWrapMode mode;
  int bitmap_width;
  int bitmap_height;
  float bitmap_scale;
  TPointF control;
  float window_scale;
  bool disable_interpolation;
  std::vector<std::pair<TRectF, TRectF>> expected;  // (source, destination) per draw
  bool expected_high_speed;
};

class ImagePaintTest : public testing::TestWithParam<PaintCase> {};

TEST_P(ImagePaintTest, SourceAndDestination) {
  const PaintCase& c = GetParam();
  TFakeImageHost host;
  host.size = c.control;
  host.scale = c.window_scale;
  host.opacity = 0.75f;
  TImage image;
  image.SetHost(&host);
  image.SetWrapMode(c.mode);
  image.SetDisableInterpolation(c.disable_interpolation);
  TCustomBitmapItem& item = c.bitmap_scale == 1.0f
                                ? image.MultiResBitmap()->Items(0)
                                : image.MultiResBitmap()->AddScaled(c.bitmap_scale);
  Fill(item.Bitmap(), c.bitmap_width, c.bitmap_height);
  TRecordingCanvas canvas;
  image.Paint(canvas);
  ASSERT_EQ(canvas.draws.size(), c.expected.size()) << c.name;
  for (std::size_t i = 0; i < c.expected.size(); ++i) {
    const TRecordingCanvas::DrawCall& draw = canvas.draws[i];
    EXPECT_EQ(draw.bitmap, item.AwakeBitmap());
    EXPECT_EQ(draw.src, c.expected[i].first) << c.name << " draw " << i;
    EXPECT_EQ(draw.dst, c.expected[i].second) << c.name << " draw " << i;
    EXPECT_FLOAT_EQ(draw.opacity, 0.75f);
    EXPECT_EQ(draw.high_speed, c.expected_high_speed) << c.name;
  }
  EXPECT_TRUE(canvas.dash_rects.empty());
}

using M = TImageWrapMode;
using R = TRectF;

// Tiles of 100 x 50 over a 250 x 120 control: columns at 0, 100, 200 (cut to 50), rows at 0,
// 50, 100 (cut to 20).
std::vector<std::pair<TRectF, TRectF>> ExpectedTiles() {
  std::vector<std::pair<TRectF, TRectF>> tiles;
  for (float x : {0.0f, 100.0f, 200.0f}) {
    for (float y : {0.0f, 50.0f, 100.0f}) {
      const float w = x == 200 ? 50 : 100;
      const float h = y == 100 ? 20 : 50;
      tiles.push_back({R(0, 0, w, h), R(x, y, x + w, y + h)});
    }
  }
  return tiles;
}

INSTANTIATE_TEST_SUITE_P(Cases, ImagePaintTest,
                         testing::Values(PaintCase{"FitSameSize",
                                                   M::Fit,
                                                   640,
                                                   480,
                                                   1,
                                                   {640, 480},
                                                   1,
                                                   false,
                                                   {{R(0, 0, 640, 480), R(0, 0, 640, 480)}},
                                                   false},
                                         PaintCase{"FitShrunk",
                                                   M::Fit,
                                                   640,
                                                   480,
                                                   1,
                                                   {319, 235},
                                                   1,
                                                   false,
                                                   {{R(0, 0, 640, 480), R(3, 0, 316, 235)}},
                                                   false},
                                         PaintCase{"FitNotEnlarged",
                                                   M::Fit,
                                                   100,
                                                   50,
                                                   1,
                                                   {319, 235},
                                                   1,
                                                   false,
                                                   {{R(0, 0, 100, 50), R(110, 92, 210, 142)}},
                                                   false},
                                         PaintCase{"FitZeroWidthControl",
                                                   M::Fit,
                                                   640,
                                                   480,
                                                   1,
                                                   {0, 235},
                                                   1,
                                                   false,
                                                   {{R(0, 0, 640, 480), R(0, 0, 640, 480)}},
                                                   false},
                                         PaintCase{"FitHalvedByBitmapScale",
                                                   M::Fit,
                                                   640,
                                                   480,
                                                   2,
                                                   {640, 480},
                                                   2,
                                                   true,
                                                   {{R(0, 0, 640, 480), R(160, 120, 480, 360)}},
                                                   true},
                                         PaintCase{"Stretch",
                                                   M::Stretch,
                                                   100,
                                                   50,
                                                   1,
                                                   {319, 235},
                                                   1,
                                                   false,
                                                   {{R(0, 0, 100, 50), R(0, 0, 319, 235)}},
                                                   false},
                                         PaintCase{"CenterSmaller",
                                                   M::Center,
                                                   100,
                                                   50,
                                                   1,
                                                   {319, 235},
                                                   1,
                                                   true,
                                                   {{R(0, 0, 100, 50), R(110, 92, 210, 142)}},
                                                   true},
                                         PaintCase{"CenterLarger",
                                                   M::Center,
                                                   640,
                                                   480,
                                                   1,
                                                   {319, 235},
                                                   1,
                                                   false,
                                                   {{R(0, 0, 640, 480), R(-160, -122, 480, 358)}},
                                                   false},
                                         PaintCase{"OriginalCutToControl",
                                                   M::Original,
                                                   640,
                                                   480,
                                                   1,
                                                   {319, 235},
                                                   1,
                                                   false,
                                                   {{R(0, 0, 319, 235), R(0, 0, 319, 235)}},
                                                   false},
                                         PaintCase{"OriginalSmaller",
                                                   M::Original,
                                                   100,
                                                   50,
                                                   1,
                                                   {319, 235},
                                                   1,
                                                   true,
                                                   {{R(0, 0, 100, 50), R(0, 0, 100, 50)}},
                                                   true},
                                         PaintCase{"OriginalOnScale2",
                                                   M::Original,
                                                   640,
                                                   480,
                                                   2,
                                                   {319, 235},
                                                   2,
                                                   false,
                                                   {{R(0, 0, 638, 470), R(0, 0, 319, 235)}},
                                                   false},
                                         PaintCase{"TileAlwaysFast",
                                                   M::Tile,
                                                   100,
                                                   50,
                                                   1,
                                                   {250, 120},
                                                   1,
                                                   false,
                                                   ExpectedTiles(),
                                                   true},
                                         PaintCase{"TileExactFit",
                                                   M::Tile,
                                                   50,
                                                   50,
                                                   1,
                                                   {100, 50},
                                                   1,
                                                   false,
                                                   {{R(0, 0, 50, 50), R(0, 0, 50, 50)},
                                                    {R(0, 0, 50, 50), R(50, 0, 100, 50)}},
                                                   true},
                                         PaintCase{"TileOnScale2",
                                                   M::Tile,
                                                   100,
                                                   100,
                                                   2,
                                                   {60, 50},
                                                   2,
                                                   false,
                                                   {{R(0, 0, 100, 100), R(0, 0, 50, 50)},
                                                    {R(0, 0, 20, 100), R(50, 0, 60, 50)}},
                                                   true}),
                         [](const testing::TestParamInfo<PaintCase>& param_info) {
                           return param_info.param.name;
                         });

TEST_F(ImageTest, PaintWithoutAPictureDrawsNothing) {
  TRecordingCanvas canvas;
  image.Paint(canvas);
  image.Bitmap();  // awake, still empty
  image.Paint(canvas);
  EXPECT_TRUE(canvas.draws.empty());
  EXPECT_EQ(image.CurrentBitmap(), nullptr);
  EXPECT_FLOAT_EQ(image.CurrentScale(), 0);
}

TEST_F(ImageTest, PaintFallsBackToTheNearestNonEmptyItem) {
  // The item for the window's scale is empty: the other one is shown.
  TCustomBitmapItem& hi_res = image.MultiResBitmap()->AddScaled(2.0f);
  Fill(hi_res.Bitmap(), 40, 20);
  image.MultiResBitmap()->Items(0).Bitmap();
  TRecordingCanvas canvas;
  image.Paint(canvas);
  ASSERT_EQ(canvas.draws.size(), 1u);
  EXPECT_EQ(canvas.draws[0].bitmap, hi_res.AwakeBitmap());
  EXPECT_FLOAT_EQ(image.CurrentScale(), 2.0f);
  EXPECT_EQ(canvas.draws[0].dst, R(150, 112, 170, 122));  // 20 x 10 centred, 149.5 -> 150
}

TEST_F(ImageTest, DesignTimeMarksTheBounds) {
  host.design_time = true;
  TRecordingCanvas canvas;
  image.Paint(canvas);
  ASSERT_EQ(canvas.dash_rects.size(), 1u);
  EXPECT_EQ(canvas.dash_rects[0], R(0, 0, 319, 235));
  EXPECT_TRUE(canvas.draws.empty());
}

TEST_F(ImageTest, DeletedShownItemIsForgotten) {
  TCustomBitmapItem& extra = image.MultiResBitmap()->AddScaled(1.5f);
  Fill(extra.Bitmap(), 10, 10);
  host.scale = 1.5f;
  TRecordingCanvas canvas;
  image.Paint(canvas);
  ASSERT_EQ(image.CurrentBitmap(), extra.AwakeBitmap());
  image.MultiResBitmap()->Delete(1);
  EXPECT_EQ(image.CurrentBitmap(), nullptr);
  canvas.draws.clear();
  image.Paint(canvas);
  EXPECT_TRUE(canvas.draws.empty());
}

TEST_F(ImageTest, NinePiecesWithMargins) {
  Fill(image.Bitmap(), 100, 50);
  image.BitmapMargins().SetRect(R(10, 5, 20, 15));
  TRecordingCanvas canvas;
  image.Paint(canvas);
  const std::vector<std::pair<TRectF, TRectF>> expected = {
      {R(0, 0, 10, 5), R(0, 0, 10, 5)},           {R(10, 0, 80, 5), R(10, 0, 299, 5)},
      {R(80, 0, 100, 5), R(299, 0, 319, 5)},      {R(0, 5, 10, 35), R(0, 5, 10, 220)},
      {R(10, 5, 80, 35), R(10, 5, 299, 220)},     {R(80, 5, 100, 35), R(299, 5, 319, 220)},
      {R(0, 35, 10, 50), R(0, 220, 10, 235)},     {R(10, 35, 80, 50), R(10, 220, 299, 235)},
      {R(80, 35, 100, 50), R(299, 220, 319, 235)}};
  ASSERT_EQ(canvas.draws.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(canvas.draws[i].src, expected[i].first) << i;
    EXPECT_EQ(canvas.draws[i].dst, expected[i].second) << i;
  }
}

TEST_F(ImageTest, OversizedMarginsNeverGiveNegativePieces) {
  Fill(image.Bitmap(), 30, 30);
  host.size = {20, 20};
  image.BitmapMargins().SetRect(R(25, 25, 25, 25));
  TRecordingCanvas canvas;
  image.Paint(canvas);
  ASSERT_FALSE(canvas.draws.empty());
  for (const auto& draw : canvas.draws) {
    EXPECT_FALSE(draw.src.IsEmpty());
    EXPECT_FALSE(draw.dst.IsEmpty());
    EXPECT_GE(draw.src.Left, 0);
    EXPECT_LE(draw.src.Right, 30);
    EXPECT_GE(draw.dst.Left, 0);
    EXPECT_LE(draw.dst.Right, 20);
  }
}

TEST_F(ImageTest, MultiResBitmapWriteCopiesTheItems) {
  TImage other;
  Fill(other.Bitmap(), 12, 12);
  other.MultiResBitmap()->AddScaled(2.0f);
  image.SetMultiResBitmap(*other.MultiResBitmap());
  ASSERT_EQ(image.MultiResBitmap()->Count(), 2);
  EXPECT_FLOAT_EQ(image.MultiResBitmap()->Items(1).Scale(), 2.0f);
  EXPECT_TRUE(image.Bitmap().EqualsBitmap(other.Bitmap()));
  EXPECT_NE(&image.Bitmap(), &other.Bitmap());
  EXPECT_EQ(host.repaints, 1);
  // Writing the copy leaves the original as it was.
  Fill(image.Bitmap(), 12, 12, 0xFF000000);
  EXPECT_FALSE(image.Bitmap().EqualsBitmap(other.Bitmap()));
}

TEST(ImageLifetimeTest, UnsubscribesFromScaleMessagesWhenDestroyed) {
  const int before = runtime::TMessageManager::DefaultManager().ListenerCount();
  {
    TImage image;
    EXPECT_EQ(runtime::TMessageManager::DefaultManager().ListenerCount(), before + 1);
  }
  EXPECT_EQ(runtime::TMessageManager::DefaultManager().ListenerCount(), before);
  runtime::TMessageManager::DefaultManager().Send(nullptr, TScaleChangedMessage());
}

// With the platform's real picture codecs: dormant pictures are PNG data.
class ImagePictureDataTest : public ImageTest {
 protected:
  ImagePictureDataTest() { RegisterBitmapCodecs(); }
  ~ImagePictureDataTest() override { UnregisterBitmapCodecs(); }

 private:
  testing_support::TComScope com_;  // up before the codecs register, down after they go
};

TEST_F(ImagePictureDataTest, SleepingItemHoldsPngAndWakesToTheSamePicture) {
  Fill(image.Bitmap(), 7, 5);
  TBitmap original;
  original.Assign(&image.Bitmap());
  TCustomBitmapItem& item = image.MultiResBitmap()->Items(0);
  item.SetDormant(true);
  ASSERT_NE(item.Stream(), nullptr);
  ASSERT_GE(item.Stream()->Size(), 8);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(item.Stream()->Memory()), 8),
            std::string("\x89PNG\r\n\x1a\n", 8));
  EXPECT_TRUE(image.Bitmap().EqualsBitmap(original));
  EXPECT_FALSE(item.Dormant());
}

TEST_F(ImagePictureDataTest, StoredLayoutPicturesGoToTheirScales) {
  TBitmap picture;
  Fill(picture, 6, 4);
  runtime::TMemoryStream png;
  SaveToStream(picture, png);
  image.ReadStoredPicture("BitmapHiRes.PNG", png);
  ASSERT_EQ(image.MultiResBitmap()->Count(), 2);
  TCustomBitmapItem& hi_res = image.MultiResBitmap()->Items(1);
  EXPECT_FLOAT_EQ(hi_res.Scale(), 2.0f);
  EXPECT_FALSE(hi_res.IsEmpty());
  // The only picture, so the control looked it up (waking the item) to show it.
  EXPECT_EQ(image.CurrentBitmap(), hi_res.AwakeBitmap());
  EXPECT_EQ(host.repaints, 1);
  host.scale = 2.0f;
  EXPECT_TRUE(image.Bitmap().EqualsBitmap(picture));
  EXPECT_FLOAT_EQ(image.Bitmap().BitmapScale(), 2.0f);
  image.ReadStoredPicture("Bitmap.PNG", png);
  EXPECT_EQ(image.MultiResBitmap()->Count(), 2);
  EXPECT_FALSE(image.MultiResBitmap()->Items(0).IsEmpty());
  EXPECT_THROW(image.ReadStoredPicture("Picture.Data", png), runtime::EArgumentException);
}

}  // namespace
}  // namespace imaging
