#pragma once

#include <cstdint>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

namespace imaging_test {

// Run-length encoded BMP files (RLE8, RLE4) with what a reader must make of them, shared by the
// BMP reader's tests on Linux and the imaging component's under Windows, so both targets are
// held to the same pixels for the same bytes.
struct RleCase {
  const char* name;
  int32_t width;
  int32_t height;  // negative: top-down, which the format does not allow
  uint16_t bits;   // 8 (RLE8) or 4 (RLE4)
  uint32_t compression;
  std::vector<uint8_t> data;  // the encoded pixels, bottom line first
  bool loads;
  // The picture as 0xAARRGGBB words, top row first (when it loads).
  std::vector<std::vector<uint32_t>> want;
  // Whether the file is well formed and sets every pixel itself, so that any reader must give
  // exactly `want`. Elsewhere readers differ: the imaging component under Wine loads what the
  // Linux reader refuses (runs cut at the row's end, unknown indexes, top-down pictures) and
  // leaves skipped pixels as its memory held them.
  bool fixed_by_the_format() const {
    if (!loads)
      return false;
    for (const auto& row : want) {
      for (uint32_t pixel : row) {
        if (pixel == 0xFF000000)
          return false;  // colour 0 stands for a pixel the data skipped
      }
    }
    return true;
  }
};

inline void PrintTo(const RleCase& c, std::ostream* os) {
  *os << c.name;
}

// The four palette colours of every case: black, red, green, blue.
inline constexpr uint32_t kRlePalette[4] = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};

// The file of `c`: file header, 40-byte info header (four colours used), palette, data.
inline std::vector<uint8_t> RleBmp(const RleCase& c) {
  std::vector<uint8_t> out;
  auto put = [&](uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
      out.push_back(static_cast<uint8_t>(value >> (8 * i)));
  };
  const uint32_t offset = 14 + 40 + 4 * 4;
  out.push_back('B');
  out.push_back('M');
  put(offset + c.data.size(), 4);
  put(0, 4);
  put(offset, 4);
  put(40, 4);
  put(static_cast<uint32_t>(c.width), 4);
  put(static_cast<uint32_t>(c.height), 4);
  put(1, 2);
  put(c.bits, 2);
  put(c.compression, 4);
  put(c.data.size(), 4);  // image size: the encoded bytes
  put(2835, 4);
  put(2835, 4);
  put(4, 4);  // colours used
  put(0, 4);
  for (uint32_t colour : kRlePalette)
    put(colour, 4);
  out.insert(out.end(), c.data.begin(), c.data.end());
  return out;
}

inline std::vector<uint8_t> RleBytes(std::initializer_list<int> values) {
  std::vector<uint8_t> out;
  for (int v : values)
    out.push_back(static_cast<uint8_t>(v));
  return out;
}

inline std::vector<RleCase> RleCases() {
  constexpr uint32_t K = 0xFF000000, R = 0xFFFF0000, G = 0xFF00FF00, B = 0xFF0000FF;
  auto bytes = RleBytes;
  return {
      {"rle8_runs_and_ends_of_lines",
       4,
       2,
       8,
       1,
       bytes({4, 1, 0, 0, 2, 2, 2, 3, 0, 1}),
       true,
       {{G, G, B, B}, {R, R, R, R}}},
      {"rle8_absolute_odd_count_padded",
       3,
       1,
       8,
       1,
       bytes({0, 3, 1, 2, 3, 0, 0, 1}),
       true,
       {{R, G, B}}},
      {"rle8_delta_leaves_colour_0",
       4,
       3,
       8,
       1,
       bytes({1, 1, 0, 2, 2, 1, 1, 2, 0, 1}),
       true,
       {{K, K, K, K}, {K, K, K, G}, {R, K, K, K}}},
      {"rle8_end_of_bitmap_early", 2, 2, 8, 1, bytes({2, 1, 0, 1}), true, {{K, K}, {R, R}}},
      {"rle8_delta_to_the_last_line_end",
       2,
       2,
       8,
       1,
       bytes({0, 2, 2, 1, 0, 1}),
       true,
       {{K, K}, {K, K}}},
      {"rle4_run_alternates_nibbles", 5, 1, 4, 2, bytes({5, 0x12, 0, 1}), true, {{R, G, R, G, R}}},
      {"rle4_absolute_even_bytes",
       4,
       1,
       4,
       2,
       bytes({0, 4, 0x31, 0x23, 0, 1}),
       true,
       {{B, R, G, B}}},
      {"rle4_absolute_odd_bytes_padded",
       6,
       1,
       4,
       2,
       bytes({0, 5, 0x12, 0x31, 0x20, 0, 1, 0x20, 0, 1}),
       true,
       {{R, G, B, R, G, G}}},
      {"rle8_run_past_the_row_end", 2, 2, 8, 1, bytes({3, 1, 0, 1}), false, {}},
      {"rle8_absolute_past_the_row_end", 2, 1, 8, 1, bytes({0, 3, 1, 1, 1, 0, 0, 1}), false, {}},
      {"rle4_absolute_past_the_row_end", 2, 1, 4, 2, bytes({0, 3, 0x12, 0x30, 0, 1}), false, {}},
      {"rle8_delta_past_the_picture", 2, 2, 8, 1, bytes({0, 2, 0, 5, 0, 1}), false, {}},
      {"rle8_lines_past_the_picture", 2, 1, 8, 1, bytes({0, 0, 0, 0, 1, 1, 0, 1}), false, {}},
      {"rle8_index_outside_the_palette", 2, 1, 8, 1, bytes({2, 9, 0, 1}), false, {}},
      {"rle8_without_end_of_bitmap", 2, 1, 8, 1, bytes({2, 1}), false, {}},
      {"rle8_absolute_cut_short", 4, 1, 8, 1, bytes({0, 4, 1, 2}), false, {}},
      {"rle8_top_down", 2, -1, 8, 1, bytes({2, 1, 0, 1}), false, {}},
      {"rle_of_the_wrong_depth", 2, 1, 4, 1, bytes({2, 1, 0, 1}), false, {}},
  };
}

}  // namespace imaging_test
