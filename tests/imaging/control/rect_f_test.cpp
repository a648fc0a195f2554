#include "imaging/control/rect_f.h"

#include <gtest/gtest.h>

#include <ostream>

namespace imaging {

void PrintTo(const TRectF& r, std::ostream* os) {
  *os << "(" << r.Left << ", " << r.Top << ", " << r.Right << ", " << r.Bottom << ")";
}

namespace {

struct RoundCase {
  float value;
  float expected;
};

class RoundHalfEvenTest : public testing::TestWithParam<RoundCase> {};

TEST_P(RoundHalfEvenTest, RoundsToNearestAndHalvesToEven) {
  EXPECT_EQ(RoundHalfEven(GetParam().value), GetParam().expected) << GetParam().value;
}

INSTANTIATE_TEST_SUITE_P(Cases, RoundHalfEvenTest,
                         testing::Values(RoundCase{0.5f, 0}, RoundCase{1.5f, 2}, RoundCase{2.5f, 2},
                                         RoundCase{3.5f, 4}, RoundCase{109.5f, 110},
                                         RoundCase{92.5f, 92}, RoundCase{-0.5f, 0},
                                         RoundCase{-1.5f, -2}, RoundCase{-2.5f, -2},
                                         RoundCase{2.49f, 2}, RoundCase{2.51f, 3},
                                         RoundCase{2.83f, 3}, RoundCase{-2.51f, -3},
                                         RoundCase{7, 7}, RoundCase{0, 0}));

struct CenterCase {
  TRectF rect;
  TRectF bounds;
  TRectF expected;
};

class RectCenterTest : public testing::TestWithParam<CenterCase> {};

TEST_P(RectCenterTest, CentresByWholeUnitsHalfToEven) {
  EXPECT_EQ(RectCenter(GetParam().rect, GetParam().bounds), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, RectCenterTest,
                         testing::Values(
                             // Offsets 109.5 and 92.5 go to the even neighbours 110 and 92.
                             CenterCase{{0, 0, 100, 50}, {0, 0, 319, 235}, {110, 92, 210, 142}},
                             // Offsets 0.5 -> 0, 1.5 -> 2.
                             CenterCase{{0, 0, 9, 7}, {0, 0, 10, 10}, {0, 2, 9, 9}},
                             // Offset 2.5 -> 2, 3.5 -> 4.
                             CenterCase{{0, 0, 5, 3}, {0, 0, 10, 10}, {2, 4, 7, 7}},
                             // The rectangle's own position does not matter; bounds' corner does.
                             CenterCase{
                                 {40, 40, 50, 50}, {100, 200, 120, 230}, {105, 210, 115, 220}},
                             // Larger than the bounds: negative offsets, -0.5 -> 0, -1.5 -> -2.
                             CenterCase{{0, 0, 11, 13}, {0, 0, 10, 10}, {0, -2, 11, 11}},
                             CenterCase{{0, 0, 10, 10}, {0, 0, 10, 10}, {0, 0, 10, 10}}));

struct FitCase {
  const char* name;
  TRectF rect;
  TRectF bounds;
  TRectF expected_rounded;
};

class FitTest : public testing::TestWithParam<FitCase> {};

TEST_P(FitTest, ShrinksKeepingAspectAndCentres) {
  TRectF r = GetParam().rect;
  r.Fit(GetParam().bounds);
  EXPECT_EQ(r.Round(), GetParam().expected_rounded) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FitTest,
    testing::Values(
        FitCase{"same size", {0, 0, 640, 480}, {0, 0, 640, 480}, {0, 0, 640, 480}},
        FitCase{"taller ratio wins", {0, 0, 640, 480}, {0, 0, 319, 235}, {3, 0, 316, 235}},
        FitCase{"never enlarged", {0, 0, 100, 50}, {0, 0, 319, 235}, {110, 92, 210, 142}},
        FitCase{
            "zero-width bounds leave it alone", {0, 0, 640, 480}, {0, 0, 0, 235}, {0, 0, 640, 480}},
        FitCase{
            "zero-height bounds leave it alone", {5, 6, 25, 16}, {0, 0, 319, 0}, {5, 6, 25, 16}},
        FitCase{"wider ratio wins", {0, 0, 400, 100}, {0, 0, 200, 200}, {0, 75, 200, 125}},
        FitCase{"offset bounds", {0, 0, 20, 20}, {10, 10, 20, 30}, {10, 15, 20, 25}}));

TEST(FitTest, ReportsRatioAndUnroundedSize) {
  TRectF r(0, 0, 640, 480);
  const float ratio = r.Fit(TRectF(0, 0, 319, 235));
  EXPECT_FLOAT_EQ(ratio, 480.0f / 235.0f);
  EXPECT_NEAR(r.Width(), 313.33f, 0.01f);
  EXPECT_FLOAT_EQ(r.Height(), 235);
  EXPECT_FLOAT_EQ(r.Left, 3);
}

struct IntersectCase {
  TRectF a;
  TRectF b;
  TRectF expected;
  bool empty;
};

class IntersectTest : public testing::TestWithParam<IntersectCase> {};

TEST_P(IntersectTest, CommonPart) {
  const TRectF r = IntersectRect(GetParam().a, GetParam().b);
  EXPECT_EQ(r.IsEmpty(), GetParam().empty);
  if (!GetParam().empty) {
    EXPECT_EQ(r, GetParam().expected);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IntersectTest,
    testing::Values(IntersectCase{{0, 0, 10, 10}, {5, 5, 20, 20}, {5, 5, 10, 10}, false},
                    IntersectCase{{0, 0, 10, 10}, {2, 3, 4, 5}, {2, 3, 4, 5}, false},
                    IntersectCase{{0, 0, 10, 10}, {10, 0, 20, 10}, {}, true},
                    IntersectCase{{0, 0, 10, 10}, {20, 20, 30, 30}, {}, true}));

struct AlignCase {
  TRectF area;
  float width;
  float height;
  TPointF expected;
};

class AlignCenterTest : public testing::TestWithParam<AlignCase> {};

TEST_P(AlignCenterTest, TruncatesTowardZero) {
  EXPECT_EQ(AlignCenterPosition(GetParam().area, GetParam().width, GetParam().height),
            GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AlignCenterTest,
    testing::Values(AlignCase{{0, 0, 640, 480}, 319, 235, {160, 122}},  // 160.5, 122.5
                    AlignCase{{0, 0, 640, 480}, 640, 480, {0, 0}},
                    // Larger than the area: -0.5 truncates to 0, -1.5 to -1.
                    AlignCase{{0, 0, 640, 480}, 641, 483, {0, -1}},
                    AlignCase{{0, 0, 100, 100}, 300, 200, {-100, -50}},
                    AlignCase{{10, 20, 110, 70}, 50, 25, {35, 32}}));  // 25, 12.5

}  // namespace
}  // namespace imaging
