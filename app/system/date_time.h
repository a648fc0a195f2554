#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace app {

// A local date and time, to the millisecond.
struct TDateTime {
  int year = 1899;
  int month = 12;  // 1-12
  int day = 30;    // 1-31
  int hour = 0;    // 0-23
  int minute = 0;
  int second = 0;
  int millisecond = 0;

  bool operator==(const TDateTime&) const = default;
};

// The clock that Now reads: the system's local time unless a test installed another.
using TClock = std::function<TDateTime()>;
// Installs `clock` (empty restores the system's) and returns the previous one. Main thread.
TClock SetClock(TClock clock);

// The local date and time now.
TDateTime Now();
// The system's local time (system/windows, system/posix).
TDateTime SystemLocalTime();

// Formats `value` as `format` says. Fields: d / dd day (dd zero-padded to two digits), m / mm
// month, yy year within the century (00-99), yyyy four-digit year, h / hh hour of the 24-hour
// clock, n / nn and s / ss minute and second, z / zzz millisecond. An m or mm that follows an
// hour field (literal characters between them do not count) is the minute. Text in double or
// single quotes is copied without its quotes; every other character is copied as it is.
std::string FormatDateTime(std::string_view format, const TDateTime& value);

}  // namespace app
