#include "runtime/windows/wide_text.h"

#include <gtest/gtest.h>

namespace runtime {
namespace {

struct TTextCase {
  const char* name;
  std::string utf8;
  std::wstring utf16;
};

class WideTextRoundTrip : public ::testing::TestWithParam<TTextCase> {};

TEST_P(WideTextRoundTrip, ConvertsBothWays) {
  const TTextCase& c = GetParam();
  EXPECT_EQ(Utf8ToUtf16(c.utf8), c.utf16);
  EXPECT_EQ(Utf16ToUtf8(c.utf16), c.utf8);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, WideTextRoundTrip,
    ::testing::Values(TTextCase{"Empty", "", L""}, TTextCase{"Ascii", "Error", L"Error"},
                      TTextCase{"TwoByte", "Caf\xC3\xA9", L"Caf\u00E9"},
                      TTextCase{"ThreeByte", "5 \xE2\x82\xAC", L"5 \u20AC"},
                      TTextCase{"SurrogatePair", "\xF0\x9F\x93\xB7", L"\xD83D\xDCF7"},
                      TTextCase{"EmbeddedNul", std::string("a\0b", 3), std::wstring(L"a\0b", 3)},
                      TTextCase{"Path", "C:\\Quorve\\Database\\images",
                                L"C:\\Quorve\\Database\\images"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// Ill-formed input is not lost silently as an empty text: the bad part becomes U+FFFD and
// the rest survives.
TEST(WideTextTest, IllFormedInputKeepsTheRest) {
  EXPECT_EQ(Utf8ToUtf16("a\xFF"
                        "b"),
            L"a\uFFFD"
            L"b");
  EXPECT_EQ(Utf16ToUtf8(std::wstring(L"a\xD800"
                                     L"b")),
            "a\xEF\xBF\xBD"
            "b");
}

}  // namespace
}  // namespace runtime
