#pragma once

#include <string>

namespace runtime {

// printf-style formatting into a UTF-8 string ("%s" takes const char*, "%d" int, "%x" unsigned).
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

// ASCII-only case folding and comparison (file extensions, class names).
std::string AsciiLower(std::string_view text);
bool SameTextAscii(std::string_view a, std::string_view b);

}  // namespace runtime
