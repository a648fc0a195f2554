// The Linux name match of the camera lookup: Unicode's caseless matching, whole texts only.
#include <gtest/gtest.h>

#include <string_view>

#include "capture/device/locale_text.h"

namespace {

using namespace std::string_view_literals;

struct TSameTextCase {
  std::string_view a;
  std::string_view b;
  bool same;
};

TEST(SameTextTest, CaseIsFoldedByUnicodeRulesAndIllFormedBytesMatchOnlyThemselves) {
  const TSameTextCase cases[] = {
      {"Twin", "tWIN", true},
      {"", "", true},
      {"Twin", "Twin ", false},
      {"Twin", "Twi", false},
      {"Kamera Äußen", "kamera äUßen", true},
      // Full folding: the sharp s is "ss", the capital sharp s too.
      {"STRASSE", "straße", true},
      {"STRAẞE", "straße", true},
      {"Strase", "straße", false},
      // Greek: capital, small and final sigma are one letter.
      {"ΟΔΟΣ", "οδος", true},
      {"ΟΔΟΣ", "οδοσ", true},
      // Turkish: the dotless i is a letter of its own; the dotted capital is i with a dot.
      {"I", "i", true},
      {"ı", "I", false},
      {"ı", "i", false},
      {"İ", "i\u0307", true},
      // A precomposed letter and its decomposed spelling.
      {"Caméra", "CAME\u0301RA", true},
      {"Camera", "Caméra", false},
      // Ill-formed UTF-8 and NUL: the byte itself, never a stand-in for another.
      {"Cam\xff", "CAM\xff", true},
      {"Cam\xff", "Cam\xfe", false},
      {"Cam\xff", "Cam", false},
      {"\xc3", "\xc3\xa4", false},
      {"\xc3"
       "A",
       "\xc3"
       "a",
       true},
      {"\xe2\x82", "\xe2\x82\xac", false},
      {"a\0b"sv, "A\0B"sv, true},
      {"a\0"sv, "a"sv, false},
      {"\xff"sv, "\0\xff"sv, false},
  };
  for (const TSameTextCase& c : cases) {
    EXPECT_EQ(capture::SameTextUserLocale(c.a, c.b), c.same) << '"' << c.a << "\" \"" << c.b << '"';
    EXPECT_EQ(capture::SameTextUserLocale(c.b, c.a), c.same) << '"' << c.b << "\" \"" << c.a << '"';
  }
}

}  // namespace
