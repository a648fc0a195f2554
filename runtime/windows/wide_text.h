#pragma once

#include <string>
#include <string_view>

namespace runtime {

// UTF-8 (inside the program) <-> UTF-16 (at the Win32 boundary). Invalid input never throws:
// ill-formed sequences become U+FFFD, as the system's converters do. Any thread.
std::wstring Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::wstring_view text);

}  // namespace runtime
