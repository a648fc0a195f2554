#include "imaging/control/qt/qpainter_canvas.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QRegion>
#include <QSizeF>
#include <QWidget>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "imaging/bitmap/bitmap.h"
#include "imaging/bitmap/bitmap_data.h"
#include "imaging/control/image.h"
#include "imaging/control/image_host.h"
#include "imaging/support/canvas_test_cases.h"
#include "imaging/support/recording_canvas.h"

namespace imaging {
namespace {

using imaging_test::BlendCase;
using imaging_test::BlendCaseName;
using imaging_test::BlendCases;
using imaging_test::Channel;
using imaging_test::Put;
using imaging_test::TFakeImageHost;

// One QApplication for the whole run, for the widgets of the rendered cases.
class TQtApplicationEnvironment final : public ::testing::Environment {
 public:
  void SetUp() override {
    static int argc = 1;
    static char arg0[] = "qpainter_canvas_test";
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

QImage Target(int width, int height, std::uint32_t background) {
  QImage target(width, height, QImage::Format_ARGB32_Premultiplied);
  target.fill(background);
  return target;
}

std::uint32_t At(const QImage& image, int x, int y) {
  return reinterpret_cast<const std::uint32_t*>(image.constScanLine(y))[x];
}

TEST(QPainterCanvasTest, PixelForPixelReproducesTheColours) {
  const std::vector<std::uint32_t> pixels = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFF123456,
                                             0xFFFFFFFF, 0xFF000000, 0xFF808080, 0xFFABCDEF};
  TBitmap bitmap;
  Put(bitmap, 4, 2, pixels);
  for (bool high_speed : {true, false}) {
    QImage target = Target(4, 2, 0x00000000);
    {
      QPainter painter(&target);
      TQPainterCanvas canvas(painter);
      canvas.DrawBitmap(bitmap, TRectF(0, 0, 4, 2), TRectF(0, 0, 4, 2), 1.0f, high_speed);
    }
    for (int y = 0; y < 2; ++y) {
      for (int x = 0; x < 4; ++x) {
        EXPECT_EQ(At(target, x, y), pixels[static_cast<std::size_t>(y * 4 + x)])
            << x << "," << y << " high_speed " << high_speed;
      }
    }
  }
  EXPECT_FALSE(bitmap.Mapped());
}

TEST(QPainterCanvasTest, SourcePartAndOffsetDestination) {
  TBitmap bitmap;
  Put(bitmap, 3, 3,
      {0xFF000001, 0xFF000002, 0xFF000003, 0xFF000004, 0xFF000005, 0xFF000006, 0xFF000007,
       0xFF000008, 0xFF000009});
  QImage target = Target(5, 5, 0xFFFFFFFF);
  {
    QPainter painter(&target);
    TQPainterCanvas canvas(painter);
    canvas.DrawBitmap(bitmap, TRectF(1, 1, 3, 3), TRectF(2, 3, 4, 5), 1.0f, true);
  }
  EXPECT_EQ(At(target, 2, 3), 0xFF000005u);
  EXPECT_EQ(At(target, 3, 3), 0xFF000006u);
  EXPECT_EQ(At(target, 2, 4), 0xFF000008u);
  EXPECT_EQ(At(target, 3, 4), 0xFF000009u);
  EXPECT_EQ(At(target, 1, 3), 0xFFFFFFFFu);
  EXPECT_EQ(At(target, 4, 4), 0xFFFFFFFFu);
  EXPECT_EQ(At(target, 2, 2), 0xFFFFFFFFu);
}

TEST(QPainterCanvasTest, NearestOrSmoothStretching) {
  TBitmap bitmap;
  Put(bitmap, 2, 1, {0xFF000000, 0xFFFFFFFF});
  QImage fast = Target(8, 1, 0xFF00FF00);
  QImage smooth = Target(8, 1, 0xFF00FF00);
  for (QImage* target : {&fast, &smooth}) {
    QPainter painter(target);
    TQPainterCanvas canvas(painter);
    canvas.DrawBitmap(bitmap, TRectF(0, 0, 2, 1), TRectF(0, 0, 8, 1), 1.0f, target == &fast);
  }
  for (int x = 0; x < 8; ++x)
    EXPECT_EQ(At(fast, x, 0), x < 4 ? 0xFF000000u : 0xFFFFFFFFu) << x;
  // Interpolation gives greys between the two pixels.
  bool grey = false;
  for (int x = 0; x < 8; ++x) {
    const int red = Channel(At(smooth, x, 0), 16);
    grey = grey || (red > 20 && red < 235);
  }
  EXPECT_TRUE(grey);
}

// A downscaled opaque picture lands where Qt's own smooth draw puts it, with the same colours
// (both sample bilinearly), whatever the painter's transform and the display scale. Where the
// picture cannot be placed unscaled (a source part at fractions of a pixel, a device that
// scales unevenly, as a widget rendered through a stretched painter does), Qt draws it alone
// and no scaled copy is made first.
enum class TScratch : std::uint8_t {
  Own,     // no scratch picture is handed in: the draw makes its own
  Used,    // the caller's scratch picture holds the scaled copy
  Unused,  // the caller's scratch picture stays untouched
};

struct DownscaleCase {
  const char* name;
  TRectF src;
  TRectF dst;      // the painter's coordinates
  QPointF shift;   // the painter's own translation
  QSizeF stretch;  // the painter's own scale (empty: none)
  qreal ratio;     // the target's device pixel ratio
  // The scale of the painter a widget that draws the picture is rendered through (empty: the
  // picture is drawn on the target straight away).
  QSizeF rendered_through;
  TScratch scratch;
};

std::string DownscaleCaseName(const testing::TestParamInfo<DownscaleCase>& info) {
  return info.param.name;
}
void PrintTo(const DownscaleCase& c, std::ostream* os) {
  *os << c.name;
}

// A widget whose paint event hands its painter to `paint`.
class TPaintingWidget final : public QWidget {
 public:
  explicit TPaintingWidget(std::function<void(QPainter&)> paint) : paint_(std::move(paint)) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(48, 40);
  }

 protected:
  void paintEvent(QPaintEvent* /*event*/) override {
    QPainter painter(this);
    paint_(painter);
  }

 private:
  std::function<void(QPainter&)> paint_;
};

// Draws with `paint` onto `target` as the case says: straight away, or through a widget
// rendered by a scaled painter.
void PaintAsTheCaseSays(const DownscaleCase& c, QImage& target,
                        const std::function<void(QPainter&)>& paint) {
  const auto with_own_transform = [&](QPainter& painter) {
    painter.translate(c.shift);
    if (!c.stretch.isEmpty())
      painter.scale(c.stretch.width(), c.stretch.height());
    paint(painter);
  };
  QPainter painter(&target);
  if (c.rendered_through.isEmpty()) {
    with_own_transform(painter);
    return;
  }
  TPaintingWidget widget(with_own_transform);
  painter.scale(c.rendered_through.width(), c.rendered_through.height());
  widget.render(&painter, QPoint(), QRegion(), QWidget::RenderFlags());
}

class QPainterDownscaleTest : public testing::TestWithParam<DownscaleCase> {};

TEST_P(QPainterDownscaleTest, LandsAsQtsOwnSmoothDrawDoes) {
  const DownscaleCase& c = GetParam();
  // A smooth 64 x 48 gradient, so that sampling at a slightly other place changes little.
  std::vector<std::uint32_t> pixels;
  for (int y = 0; y < 48; ++y) {
    for (int x = 0; x < 64; ++x)
      pixels.push_back(0xFF000000u | static_cast<std::uint32_t>(x * 4) << 16 |
                       static_cast<std::uint32_t>(y * 5) << 8 | 0x40u);
  }
  TBitmap bitmap;
  Put(bitmap, 64, 48, pixels, true);
  const QImage source(reinterpret_cast<const uchar*>(pixels.data()), 64, 48, 64 * 4,
                      QImage::Format_RGB32);
  const auto target = [&] {
    QImage image =
        Target(static_cast<int>(48 * c.ratio), static_cast<int>(40 * c.ratio), 0xFF0000FF);
    image.setDevicePixelRatio(c.ratio);
    return image;
  };
  QImage ours = target();
  QImage scratch;
  PaintAsTheCaseSays(c, ours, [&](QPainter& painter) {
    TQPainterCanvas canvas(painter, c.scratch != TScratch::Own ? &scratch : nullptr);
    canvas.DrawBitmap(bitmap, c.src, c.dst, 1.0f, false);
  });
  QImage qts = target();
  PaintAsTheCaseSays(c, qts, [&](QPainter& painter) {
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(QRectF(QPointF(c.dst.Left, c.dst.Top), QPointF(c.dst.Right, c.dst.Bottom)),
                      source,
                      QRectF(QPointF(c.src.Left, c.src.Top), QPointF(c.src.Right, c.src.Bottom)));
  });
  for (int y = 0; y < ours.height(); ++y) {
    for (int x = 0; x < ours.width(); ++x) {
      const std::uint32_t expected = At(qts, x, y);
      const std::uint32_t actual = At(ours, x, y);
      const std::string where = "at " + std::to_string(x) + "," + std::to_string(y);
      if (expected == 0xFF0000FFu) {
        ASSERT_EQ(actual, expected) << where << ": outside the picture";
      } else {
        ASSERT_NE(actual, 0xFF0000FFu) << where << ": inside the picture";
        for (int shift : {0, 8, 16})
          ASSERT_NEAR(Channel(actual, shift), Channel(expected, shift), 12) << where;
      }
    }
  }
  EXPECT_FALSE(bitmap.Mapped());
  if (c.scratch == TScratch::Used) {
    EXPECT_FALSE(scratch.isNull()) << "the caller's scratch picture is used";
  }
  if (c.scratch == TScratch::Unused) {
    EXPECT_TRUE(scratch.isNull()) << "a scaled copy was made for a draw that Qt does itself";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, QPainterDownscaleTest,
    testing::Values(
        DownscaleCase{
            "Half", TRectF(0, 0, 64, 48), TRectF(4, 6, 36, 30), {}, {}, 1, {}, TScratch::Used},
        DownscaleCase{"ThirdOnATranslatedPainter",
                      TRectF(0, 0, 63, 48),
                      TRectF(0, 0, 21, 16),
                      {5, 3},
                      {},
                      1,
                      {},
                      TScratch::Used},
        DownscaleCase{"PartOfTheSource",
                      TRectF(16, 8, 48, 40),
                      TRectF(2, 2, 18, 18),
                      {},
                      {},
                      1,
                      {},
                      TScratch::Own},
        DownscaleCase{"FractionalDestination",
                      TRectF(0, 0, 64, 48),
                      TRectF(1.3f, 2.6f, 30.2f, 25.4f),
                      {},
                      {},
                      1,
                      {},
                      TScratch::Used},
        DownscaleCase{"TwiceTheDisplayScale",
                      TRectF(0, 0, 64, 48),
                      TRectF(3, 2, 19, 14),
                      {1, 2},
                      {},
                      2,
                      {},
                      TScratch::Used},
        // The painter's own uneven scale is taken into the scaled copy's size.
        DownscaleCase{"UnevenlyScaledPainter",
                      TRectF(0, 0, 64, 48),
                      TRectF(2, 4, 22, 24),
                      {},
                      {1.5, 0.75},
                      1,
                      {},
                      TScratch::Used},
        DownscaleCase{"WidgetRenderedThroughAnEvenScale",
                      TRectF(0, 0, 64, 48),
                      TRectF(4, 6, 36, 30),
                      {},
                      {},
                      1,
                      {0.5, 0.5},
                      TScratch::Used},
        // Not at whole source pixels, or a device that scales unevenly: Qt's own draw.
        DownscaleCase{"FractionalSource",
                      TRectF(0.5f, 0, 64, 48),
                      TRectF(4, 4, 36, 28),
                      {},
                      {},
                      1,
                      {},
                      TScratch::Unused},
        DownscaleCase{"WidgetRenderedThroughAnUnevenScale",
                      TRectF(0, 0, 64, 48),
                      TRectF(4, 6, 36, 30),
                      {},
                      {},
                      1,
                      {1.25, 0.5},
                      TScratch::Unused}),
    DownscaleCaseName);

class QPainterBlendTest : public testing::TestWithParam<BlendCase> {};

TEST_P(QPainterBlendTest, PremultipliedAlphaAndOpacity) {
  const BlendCase& c = GetParam();
  TBitmap bitmap;
  Put(bitmap, 1, 1, {c.pixel});
  QImage target = Target(1, 1, c.background);
  {
    QPainter painter(&target);
    TQPainterCanvas canvas(painter);
    canvas.DrawBitmap(bitmap, TRectF(0, 0, 1, 1), TRectF(0, 0, 1, 1), c.opacity, true);
  }
  EXPECT_NEAR(Channel(At(target, 0, 0), 16), c.expected_red, 2) << c.name;
  EXPECT_NEAR(Channel(At(target, 0, 0), 8), c.expected_green, 2) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, QPainterBlendTest, testing::ValuesIn(BlendCases()), BlendCaseName);

class QPainterBackgroundTest : public testing::TestWithParam<imaging_test::BackgroundCase> {};

TEST_P(QPainterBackgroundTest, BackgroundLandsOnlyWhereNoOpaquePictureDoes) {
  const imaging_test::BackgroundCase& c = GetParam();
  TBitmap bitmap;
  Put(bitmap, 2, 1, {c.pixel, c.pixel}, c.declared_opaque);
  EXPECT_EQ(bitmap.Opaque(), c.declared_opaque);
  QImage target = Target(6, 1, 0xFF000000);
  {
    QPainter painter(&target);
    TQPainterCanvas canvas(painter);
    canvas.SetBackground(QRegion(0, 0, 6, 1), QBrush(QColor(0, 0, 255)));
    canvas.DrawBitmap(bitmap, TRectF(0, 0, 2, 1), TRectF(2, 0, 4, 1), 1.0f, true);
    canvas.FillBackground();
  }
  for (int x = 0; x < 6; ++x) {
    const bool inside = x == 2 || x == 3;
    imaging_test::ExpectRgbNear(At(target, x, 0) & 0xFFFFFF, inside ? c.expected_inside : 0x0000FF,
                                std::string(c.name) + " x " + std::to_string(x));
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, QPainterBackgroundTest,
                         testing::ValuesIn(imaging_test::BackgroundCases()),
                         imaging_test::BackgroundCaseName);

TEST(QPainterCanvasTest, WithoutAPictureTheWholeBackgroundIsFilledOnce) {
  QImage target = Target(3, 1, 0xFF000000);
  {
    QPainter painter(&target);
    TQPainterCanvas canvas(painter);
    canvas.SetBackground(QRegion(1, 0, 2, 1), QBrush(QColor(0, 0, 255)));
    canvas.FillBackground();
    painter.fillRect(1, 0, 1, 1, QColor(255, 0, 0));
    canvas.FillBackground();  // already done: paints nothing again
  }
  EXPECT_EQ(At(target, 0, 0), 0xFF000000u);
  EXPECT_EQ(At(target, 1, 0), 0xFFFF0000u);
  EXPECT_EQ(At(target, 2, 0), 0xFF0000FFu);
}

// Kept small: Qt's raster engine hands large scaled draws to its own thread pool, whose
// uninstrumented hand-over the thread sanitizer cannot follow.
TEST(QPainterCanvasTest, ImageFitIntoASmallerControlLandsWhereFitSays) {
  TFakeImageHost host;
  host.size = {80, 40};
  TImage image;
  image.SetHost(&host);
  Put(image.Bitmap(), 160, 120, std::vector<std::uint32_t>(160 * 120, 0xFFFF0000));
  for (bool disable_interpolation : {true, false}) {
    image.SetDisableInterpolation(disable_interpolation);
    QImage target = Target(80, 40, 0xFF0000FF);
    {
      QPainter painter(&target);
      TQPainterCanvas canvas(painter);
      image.Paint(canvas);
    }
    // Ratio 3: 53.33 x 40 centred by round(13.33) = 13, rounded to (13, 0, 66, 40).
    for (int y : {0, 20, 39}) {
      EXPECT_EQ(At(target, 12, y), 0xFF0000FFu) << y;
      EXPECT_EQ(At(target, 13, y), 0xFFFF0000u) << y;
      EXPECT_EQ(At(target, 65, y), 0xFFFF0000u) << y;
      EXPECT_EQ(At(target, 66, y), 0xFF0000FFu) << y;
    }
  }
}

TEST(QPainterCanvasTest, DashRectMarksTheOutline) {
  QImage target = Target(10, 10, 0xFFFFFFFF);
  {
    QPainter painter(&target);
    TQPainterCanvas canvas(painter);
    canvas.DrawDashRect(TRectF(0, 0, 10, 10), 1.0f);
  }
  // A dashed top edge: some pixels black, some left white; the inside untouched.
  int dark = 0;
  for (int x = 0; x < 10; ++x)
    dark += At(target, x, 0) == 0xFF000000u ? 1 : 0;
  EXPECT_GT(dark, 0);
  EXPECT_LT(dark, 10);
  EXPECT_EQ(At(target, 5, 5), 0xFFFFFFFFu);
}

}  // namespace
}  // namespace imaging
