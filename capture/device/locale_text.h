#pragma once

#include <string_view>

namespace capture {

// Whether two UTF-8 texts are equal as whole texts ignoring case. Defined per target:
// capture/windows (the system's comparison under the user's locale), capture/posix (Unicode's
// caseless matching through GLib; an ill-formed byte equals only the same byte).
bool SameTextUserLocale(std::string_view a, std::string_view b);

}  // namespace capture
