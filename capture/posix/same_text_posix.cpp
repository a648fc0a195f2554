#include <glib.h>

#include <string>

#include "capture/device/locale_text.h"

namespace capture {

namespace {

// Appends the caseless form of a valid UTF-8 run: Unicode's canonical caseless matching
// (decomposed, case-folded, decomposed again), so that "STRASSE" meets "straße" and a
// precomposed letter meets its decomposed spelling.
void AppendFolded(const char* run, gssize length, std::string& key) {
  gchar* decomposed = g_utf8_normalize(run, length, G_NORMALIZE_NFD);
  gchar* folded = g_utf8_casefold(decomposed, -1);
  gchar* again = g_utf8_normalize(folded, -1, G_NORMALIZE_NFD);
  key += again;
  g_free(again);
  g_free(folded);
  g_free(decomposed);
}

// The text's comparison key: its valid runs folded, each ill-formed byte (or NUL) kept as a
// NUL followed by that byte, so that it equals only the same byte (folded runs hold no NUL).
std::string CaselessKey(std::string_view text) {
  std::string key;
  key.reserve(text.size());
  const char* at = text.data();
  const char* const end = text.data() + text.size();
  while (at < end) {
    const char* valid_end = nullptr;
    g_utf8_validate_len(at, static_cast<gsize>(end - at), &valid_end);
    if (valid_end > at)
      AppendFolded(at, valid_end - at, key);
    if (valid_end < end) {
      key += '\0';
      key += *valid_end;
      ++valid_end;
    }
    at = valid_end;
  }
  return key;
}

}  // namespace

bool SameTextUserLocale(std::string_view a, std::string_view b) {
  return CaselessKey(a) == CaselessKey(b);
}

}  // namespace capture
