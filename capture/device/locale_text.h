#pragma once

#include <string_view>

namespace capture {

// Whether two UTF-8 texts are equal as whole texts ignoring case under the user's locale (the
// operating system's locale-aware comparison). Defined per target: capture/windows (Win32),
// capture/posix (the C library's wide-character functions).
bool SameTextUserLocale(std::string_view a, std::string_view b);

}  // namespace capture
