#include "app/system/date_time.h"

#include <cctype>

namespace app {

namespace {

TClock& InstalledClock() {
  static TClock clock;
  return clock;
}

std::string Digits(int value, std::size_t width) {
  std::string text = std::to_string(value < 0 ? -value : value);
  if (text.size() < width)
    text.insert(0, width - text.size(), '0');
  return text;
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

std::string FormatDateTime(std::string_view format, const TDateTime& value) {
  std::string out;
  bool after_hour = false;  // the last field was an hour: a following m is the minute
  std::size_t i = 0;
  while (i < format.size()) {
    const char c = format[i];
    if (c == '"' || c == '\'') {
      const std::size_t end = format.find(c, i + 1);
      const std::size_t stop = end == std::string_view::npos ? format.size() : end;
      out.append(format.substr(i + 1, stop - i - 1));
      i = stop == format.size() ? stop : stop + 1;
      continue;
    }
    const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::size_t run = 1;
    while (i + run < format.size() &&
           std::tolower(static_cast<unsigned char>(format[i + run])) == lower)
      ++run;
    switch (lower) {
      case 'd':
        out += Digits(value.day, run >= 2 ? 2 : 1);
        run = std::min<std::size_t>(run, 2);
        after_hour = false;
        break;
      case 'm':
        run = std::min<std::size_t>(run, 2);
        out += Digits(after_hour ? value.minute : value.month, run);
        after_hour = false;
        break;
      case 'y':
        if (run >= 4) {
          out += Digits(value.year, 4);
          run = 4;
        } else {
          out += Digits(value.year % 100, 2);
          run = std::min<std::size_t>(run, 2);
        }
        after_hour = false;
        break;
      case 'h':
        run = std::min<std::size_t>(run, 2);
        out += Digits(value.hour, run);
        after_hour = true;
        break;
      case 'n':
        run = std::min<std::size_t>(run, 2);
        out += Digits(value.minute, run);
        after_hour = false;
        break;
      case 's':
        run = std::min<std::size_t>(run, 2);
        out += Digits(value.second, run);
        after_hour = false;
        break;
      case 'z':
        run = run >= 3 ? 3 : 1;
        out += Digits(value.millisecond, run);
        after_hour = false;
        break;
      default:
        // A literal: copied, and it does not break the hour-minute pairing.
        out += c;
        run = 1;
        break;
    }
    i += run;
  }
  return out;
}

}  // namespace app
