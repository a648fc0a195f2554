#pragma once

#include <ctime>
#include <functional>
#include <string>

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

// `value` as the C library's calendar time, for strftime. Raises runtime::EConvertError for a
// field outside its range (a clock that no system gives, or the default 1899-12-30), so that no
// conversion reads a value it does not define.
std::tm CalendarTime(const TDateTime& value);

}  // namespace app
