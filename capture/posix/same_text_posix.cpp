#include <langinfo.h>
#include <locale.h>
#include <wctype.h>

#include <cstdint>
#include <cstring>

#include "capture/device/locale_text.h"

namespace capture {

namespace {

// The user's character-type locale (from the environment), made once. The C and POSIX locales
// know the case of ASCII letters only, so a user without a UTF-8 locale gets C.UTF-8's.
locale_t UserCaseLocale() {
  static const locale_t locale = [] {
    locale_t user = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
    if (user != static_cast<locale_t>(nullptr) &&
        std::strcmp(nl_langinfo_l(CODESET, user), "UTF-8") == 0) {
      return user;
    }
    if (user != static_cast<locale_t>(nullptr))
      freelocale(user);
    return newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  }();
  return locale;
}

// Decodes the next code point of UTF-8 text at `pos`; an ill-formed byte stands for itself,
// mapped past the Unicode range so that it equals only the same byte.
char32_t NextCodePoint(std::string_view text, std::size_t& pos) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  const std::uint8_t lead = byte(pos);
  int length = 0;
  char32_t value = 0;
  if (lead < 0x80) {
    ++pos;
    return lead;
  }
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    value = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    value = lead & 0x0Fu;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    value = lead & 0x07u;
  }
  if (length == 0 || pos + static_cast<std::size_t>(length) > text.size()) {
    ++pos;
    return 0x110000u + lead;
  }
  for (int i = 1; i < length; ++i) {
    const std::uint8_t next = byte(pos + static_cast<std::size_t>(i));
    if ((next & 0xC0u) != 0x80u) {
      ++pos;
      return 0x110000u + lead;
    }
    value = (value << 6) | (next & 0x3Fu);
  }
  const bool overlong = (length == 3 && value < 0x800) || (length == 4 && value < 0x10000);
  if (overlong || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    ++pos;
    return 0x110000u + lead;
  }
  pos += static_cast<std::size_t>(length);
  return value;
}

char32_t FoldCase(char32_t c, locale_t locale) {
  if (c > 0x10FFFF || locale == static_cast<locale_t>(nullptr))
    return c < 0x80 && c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
  return static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), locale));
}

}  // namespace

bool SameTextUserLocale(std::string_view a, std::string_view b) {
  const locale_t locale = UserCaseLocale();
  std::size_t pos_a = 0;
  std::size_t pos_b = 0;
  while (pos_a < a.size() && pos_b < b.size()) {
    if (FoldCase(NextCodePoint(a, pos_a), locale) != FoldCase(NextCodePoint(b, pos_b), locale))
      return false;
  }
  return pos_a == a.size() && pos_b == b.size();
}

}  // namespace capture
