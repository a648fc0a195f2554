// The snapshots' time stamp, the calendar time under it, and the clock seam.
#include "app/system/date_time.h"

#include <gtest/gtest.h>

#include <string>

#include "app/camera/snapshot_file.h"
#include "runtime/exception.h"

namespace {

struct TStampCase {
  app::TDateTime time;
  const char* expected;
};

constexpr app::TDateTime kNovember{2016, 11, 4, 15, 7, 9, 45};

class SnapshotStampTest : public ::testing::TestWithParam<TStampCase> {};

TEST_P(SnapshotStampTest, SixZeroPaddedFieldsOnTheTwentyFourHourClock) {
  EXPECT_EQ(app::SnapshotStamp(GetParam().time), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Times, SnapshotStampTest,
    ::testing::Values(TStampCase{kNovember, "04 11 16 15 07 09"},
                      TStampCase{{2000, 1, 1, 0, 0, 0, 0}, "01 01 00 00 00 00"},
                      TStampCase{{1999, 10, 31, 9, 59, 5, 0}, "31 10 99 09 59 05"},
                      TStampCase{{1987, 6, 7, 23, 1, 2, 0}, "07 06 87 23 01 02"},
                      TStampCase{{2016, 11, 4, 12, 0, 0, 0}, "04 11 16 12 00 00"},
                      TStampCase{{2099, 12, 31, 23, 59, 59, 999}, "31 12 99 23 59 59"},
                      TStampCase{{1900, 1, 1, 0, 0, 0, 0}, "01 01 00 00 00 00"},
                      TStampCase{{9999, 12, 31, 23, 59, 59, 0}, "31 12 99 23 59 59"}));

TEST(CalendarTimeTest, AFieldOutsideItsRangeIsAnErrorNotAStamp) {
  const app::TDateTime bad[] = {
      {2016, 0, 4, 15, 7, 9, 0},   {2016, 13, 4, 15, 7, 9, 0},  {2016, 11, 0, 15, 7, 9, 0},
      {2016, 11, 32, 15, 7, 9, 0}, {2016, 11, 4, 24, 7, 9, 0},  {2016, 11, 4, -1, 7, 9, 0},
      {2016, 11, 4, 15, 60, 9, 0}, {2016, 11, 4, 15, 7, 60, 0}, {1899, 12, 30, 0, 0, 0, 0},
      {10000, 11, 4, 15, 7, 9, 0},
  };
  for (const app::TDateTime& time : bad) {
    EXPECT_THROW(app::SnapshotStamp(time), runtime::EConvertError)
        << time.year << '-' << time.month << '-' << time.day << ' ' << time.hour << ':'
        << time.minute << ':' << time.second;
  }
}

TEST(ClockTest, NowReadsTheInstalledClockAndTheSystemsOtherwise) {
  app::SetClock([] { return kNovember; });
  EXPECT_EQ(app::Now(), kNovember);
  app::SetClock({});
  const app::TDateTime now = app::Now();
  EXPECT_GE(now.year, 2020);
  EXPECT_GE(now.month, 1);
  EXPECT_LE(now.month, 12);
  EXPECT_LE(now.hour, 23);
}

}  // namespace
