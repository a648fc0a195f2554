#include <windows.h>

#include "app/system/date_time.h"

namespace app {

TDateTime SystemLocalTime() {
  SYSTEMTIME local{};
  GetLocalTime(&local);
  return {local.wYear,   local.wMonth,  local.wDay,         local.wHour,
          local.wMinute, local.wSecond, local.wMilliseconds};
}

}  // namespace app
