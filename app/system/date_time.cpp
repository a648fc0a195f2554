#include "app/system/date_time.h"

#include "runtime/exception.h"

namespace app {

namespace {

TClock& InstalledClock() {
  static TClock clock;
  return clock;
}

bool InRange(int value, int low, int high) {
  return value >= low && value <= high;
}

}  // namespace

TClock SetClock(TClock clock) {
  TClock previous = std::move(InstalledClock());
  InstalledClock() = std::move(clock);
  return previous;
}

TDateTime Now() {
  const TClock& clock = InstalledClock();
  return clock ? clock() : SystemLocalTime();
}

std::tm CalendarTime(const TDateTime& value) {
  // The range that the C libraries of both targets accept (Windows' refuses years before 1900
  // and a leap second).
  if (!InRange(value.year, 1900, 9999) || !InRange(value.month, 1, 12) ||
      !InRange(value.day, 1, 31) || !InRange(value.hour, 0, 23) || !InRange(value.minute, 0, 59) ||
      !InRange(value.second, 0, 59))
    throw runtime::EConvertError("Invalid date and time");
  std::tm fields{};
  fields.tm_year = value.year - 1900;
  fields.tm_mon = value.month - 1;
  fields.tm_mday = value.day;
  fields.tm_hour = value.hour;
  fields.tm_min = value.minute;
  fields.tm_sec = value.second;
  fields.tm_isdst = -1;
  return fields;
}

}  // namespace app
