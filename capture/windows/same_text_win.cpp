#include <windows.h>

#include <string>

#include "capture/device/locale_text.h"
#include "runtime/windows/wide_text.h"

namespace capture {

bool SameTextUserLocale(std::string_view a, std::string_view b) {
  const std::wstring wide_a = runtime::Utf8ToUtf16(a);
  const std::wstring wide_b = runtime::Utf8ToUtf16(b);
  return CompareStringEx(LOCALE_NAME_USER_DEFAULT, NORM_IGNORECASE, wide_a.data(),
                         static_cast<int>(wide_a.size()), wide_b.data(),
                         static_cast<int>(wide_b.size()), nullptr, nullptr, 0) == CSTR_EQUAL;
}

}  // namespace capture
