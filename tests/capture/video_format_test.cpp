// The choice of the offered format nearest a wanted size, and a format's one-line text.
#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "capture/device/video_format.h"

namespace {

using capture::TVideoFormat;

const std::vector<TVideoFormat> kOffered = {
    {800, 600, 30, "UYVY"},  {320, 240, 30, "I420"}, {1280, 720, 30, "NV12"},
    {1280, 720, 60, "NV12"}, {640, 480, 15, "MJPG"}, {640, 480, 15, "YUY2"},
};

struct TNearestCase {
  const char* label;
  int width;
  int height;
  int expected;  // index into kOffered
};

void PrintTo(const TNearestCase& c, std::ostream* os) {
  *os << c.label;
}

class NearestFormatTest : public ::testing::TestWithParam<TNearestCase> {};

TEST_P(NearestFormatTest, PicksTheNearestSizeThenTheHigherRateThenTheFirstListed) {
  EXPECT_EQ(GetParam().expected,
            capture::NearestFormat(kOffered, GetParam().width, GetParam().height));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NearestFormatTest,
    ::testing::Values(TNearestCase{"exact", 320, 240, 1}, TNearestCase{"between", 700, 520, 4},
                      TNearestCase{"above_all", 4000, 3000, 3}, TNearestCase{"below_all", 1, 1, 1},
                      TNearestCase{"same_size_higher_rate", 1280, 720, 3},
                      TNearestCase{"same_size_same_rate_first_listed", 640, 480, 4}),
    [](const ::testing::TestParamInfo<TNearestCase>& p) { return p.param.label; });

TEST(NearestFormatTest, NoneOffered) {
  EXPECT_EQ(-1, capture::NearestFormat({}, 640, 480));
}

TEST(VideoFormatTextTest, SizeRateAndCoding) {
  EXPECT_EQ("640x480 30 fps YUY2", capture::FormatText({640, 480, 30, "YUY2"}));
  EXPECT_EQ("1920x1080 29.97 fps MJPG", capture::FormatText({1920, 1080, 30000.0 / 1001, "MJPG"}));
  EXPECT_EQ("320x240 7.5 fps", capture::FormatText({320, 240, 7.5, ""}));
  EXPECT_EQ("160x120 RGB32", capture::FormatText({160, 120, 0, "RGB32"}));
}

}  // namespace
