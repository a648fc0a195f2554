// The BGRA to BGR conversion in each way the processor has: the same bytes as the plain byte
// moves for every pixel count (the vector ways run in rounds and finish with shorter tails), and
// not one byte written past the `count` * 3 the caller asked for.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "imaging/codecs/bgr_conversion.h"

namespace imaging {
namespace {

struct WayCase {
  const char* name;
  TBgrConversion way;
};
void PrintTo(const WayCase& c, std::ostream* os) {
  *os << c.name;
}

class BgrConversionTest : public ::testing::TestWithParam<WayCase> {};

TEST_P(BgrConversionTest, GivesEachPixelsColoursAndWritesNothingBeyond) {
  if (!BgrConversionAvailable(GetParam().way))
    GTEST_SKIP() << "the processor lacks this way";
  std::mt19937 random(7);
  constexpr int kGuard = 64;
  // Every count up to a few rounds of the widest way, then a frame row and an odd long one.
  std::vector<int32_t> counts;
  for (int32_t n = 0; n <= 100; ++n)
    counts.push_back(n);
  counts.push_back(1920);
  counts.push_back(4099);
  for (const int32_t count : counts) {
    std::vector<uint8_t> source(static_cast<size_t>(count) * 4 + kGuard);
    for (uint8_t& byte : source)
      byte = static_cast<uint8_t>(random());
    std::vector<uint8_t> dest(static_cast<size_t>(count) * 3 + kGuard, 0xEE);
    PremultipliedBgraToBgr(GetParam().way, source.data(), dest.data(), count);
    for (int32_t i = 0; i < count; ++i) {
      for (int c = 0; c < 3; ++c) {
        ASSERT_EQ(dest[static_cast<size_t>(i) * 3 + c], source[static_cast<size_t>(i) * 4 + c])
            << "count " << count << " pixel " << i << " channel " << c;
      }
    }
    for (size_t i = static_cast<size_t>(count) * 3; i < dest.size(); ++i)
      ASSERT_EQ(dest[i], 0xEE) << "count " << count << " wrote byte " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Ways, BgrConversionTest,
                         ::testing::Values(WayCase{"bytes", TBgrConversion::Bytes},
                                           WayCase{"ssse3", TBgrConversion::Ssse3},
                                           WayCase{"avx2", TBgrConversion::Avx2}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace imaging
