#include "capture/grabber/move_reset_alpha.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace capture_test {
namespace {

using capture::MoveResetAlpha;

constexpr std::uint32_t kUntouched = 0x13579BDFu;

TEST(MoveResetAlphaTest, SetsOnlyTheAlphaByte) {
  struct Case {
    std::uint32_t in;
    std::uint32_t out;
  };
  const Case cases[] = {
      {0x00000000u, 0xFF000000u},  // all zero: opaque black
      {0x80FFFFFFu, 0xFFFFFFFFu},  // white, alpha 128: opaque white, not premultiplied
      {0x00123456u, 0xFF123456u},  // blue, green, red unchanged
      {0xFF000000u, 0xFF000000u},
  };
  for (const Case& c : cases) {
    std::uint32_t out = kUntouched;
    MoveResetAlpha(&c.in, &out, 1);
    EXPECT_EQ(out, c.out) << std::hex << c.in;
  }
  // The alpha byte is the fourth in memory (B, G, R, A).
  const std::uint8_t bytes[4] = {1, 2, 3, 4};
  std::uint8_t copied[4] = {};
  MoveResetAlpha(bytes, copied, 1);
  EXPECT_EQ(std::vector<std::uint8_t>(copied, copied + 4),
            (std::vector<std::uint8_t>{1, 2, 3, 255}));
}

TEST(MoveResetAlphaTest, CopiesExactlyCountPixelsAtAnyAlignment) {
  // Lengths around the block size, at byte offsets that break every alignment.
  for (const std::int32_t count : {0, -3, 1, 7, 15, 16, 17, 31, 32, 33, 100}) {
    for (const std::size_t offset : {std::size_t{0}, std::size_t{1}, std::size_t{3}}) {
      const std::size_t n = count > 0 ? static_cast<std::size_t>(count) : 0;
      std::vector<std::uint8_t> source((n + 4) * 4 + offset);
      for (std::size_t i = 0; i < source.size(); ++i)
        source[i] = static_cast<std::uint8_t>(i * 7 + 1);
      std::vector<std::uint8_t> dest(source.size(), 0xEE);
      MoveResetAlpha(source.data() + offset, dest.data() + offset, count);
      for (std::size_t i = 0; i < dest.size(); ++i) {
        const bool inside = i >= offset && i < offset + n * 4;
        std::uint8_t expected = 0xEE;
        if (inside)
          expected = (i - offset) % 4 == 3 ? 0xFF : source[i];
        ASSERT_EQ(dest[i], expected) << "count " << count << " offset " << offset << " byte " << i;
      }
      // In place: the same bytes as the copy, nothing outside the pixels touched.
      std::vector<std::uint8_t> in_place = source;
      MoveResetAlpha(in_place.data() + offset, in_place.data() + offset, count);
      for (std::size_t i = 0; i < in_place.size(); ++i) {
        const bool inside = i >= offset && i < offset + n * 4;
        ASSERT_EQ(in_place[i], inside ? dest[i] : source[i])
            << "in place, count " << count << " offset " << offset << " byte " << i;
      }
    }
  }
}

}  // namespace
}  // namespace capture_test
