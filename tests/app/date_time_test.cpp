// Formatting a local date and time with a pattern; the stamp pattern of the snapshots.
#include "app/system/date_time.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct TFormatCase {
  const char* format;
  app::TDateTime time;
  const char* expected;
};

class FormatDateTimeTest : public ::testing::TestWithParam<TFormatCase> {};

TEST_P(FormatDateTimeTest, FieldsArePaddedAndAMonthAfterAnHourIsTheMinute) {
  EXPECT_EQ(app::FormatDateTime(GetParam().format, GetParam().time), GetParam().expected);
}

constexpr app::TDateTime kNovember{2016, 11, 4, 15, 7, 9, 45};

INSTANTIATE_TEST_SUITE_P(
    Patterns, FormatDateTimeTest,
    ::testing::Values(
        // The stamp: six two-digit fields, 17 characters, the second "mm" the minute.
        TFormatCase{"dd mm yy hh mm ss", kNovember, "04 11 16 15 07 09"},
        TFormatCase{"dd mm yy hh mm ss", {2000, 1, 1, 0, 0, 0, 0}, "01 01 00 00 00 00"},
        TFormatCase{"dd mm yy hh mm ss", {1999, 10, 31, 9, 59, 5, 0}, "31 10 99 09 59 05"},
        TFormatCase{"dd mm yy hh mm ss", {1987, 6, 7, 23, 1, 2, 0}, "07 06 87 23 01 02"},
        // Literal characters between hour and minute keep the pairing.
        TFormatCase{"hh:mm", kNovember, "15:07"}, TFormatCase{"hh' h 'mm", kNovember, "15 h 07"},
        // Without an hour before it, mm is the month; after a minute or second it is too.
        TFormatCase{"mm/dd/yyyy", kNovember, "11/04/2016"},
        TFormatCase{"hh nn mm", kNovember, "15 07 11"},
        TFormatCase{"d.m.yy h:n:s.zzz", {2016, 3, 5, 7, 8, 9, 7}, "5.3.16 7:8:9.007"},
        TFormatCase{"\"dd\" dd", kNovember, "dd 04"}));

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
