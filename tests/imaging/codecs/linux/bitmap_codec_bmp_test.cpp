// Our BMP reader on small crafted files: the header variants, depths, bit fields, row orders and
// the broken headers and data it must refuse, each with the pixels it must give or a failed load.
// Our BMP writer on pictures large enough to be written in many blocks, byte for byte.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "imaging/bitmap/bitmap_surface.h"
#include "imaging/codecs/linux/bitmap_codec_bmp.h"
#include "imaging/codecs/linux/support/memory_limit.h"
#include "imaging/support/rle_bmp_cases.h"
#include "imaging/support/surface_pixels.h"
#include "runtime/stream.h"

namespace imaging {
namespace {

// What a crafted file holds. Rows are given in file order, without their padding.
struct BmpFile {
  int header = 40;  // 12 (core), 40 (info), 108 (V4), 124 (V5)
  int32_t width = 0;
  int32_t height = 0;  // negative: top-down (not for the core header)
  uint16_t bits = 24;
  uint32_t compression = 0;         // 0 plain, 3 bit fields, 6 bit fields with alpha
  std::array<uint32_t, 4> masks{};  // red, green, blue, alpha
  std::vector<uint32_t> palette;    // 0x00RRGGBB
  uint32_t colours_used = 0;        // the header's count; 0: the depth's full palette
  std::vector<std::vector<uint8_t>> rows;
  int64_t data_offset = -1;  // -1: right after headers, masks and palette
  int64_t cut = 0;           // bytes cut off the end
};

void Put(std::vector<uint8_t>& out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i)
    out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

std::vector<uint8_t> Build(const BmpFile& f) {
  std::vector<uint8_t> info;
  if (f.header == 12) {
    Put(info, 12, 4);
    Put(info, static_cast<uint32_t>(f.width), 2);
    Put(info, static_cast<uint32_t>(f.height), 2);
    Put(info, 1, 2);
    Put(info, f.bits, 2);
  } else {
    Put(info, static_cast<uint32_t>(f.header), 4);
    Put(info, static_cast<uint32_t>(f.width), 4);
    Put(info, static_cast<uint32_t>(f.height), 4);
    Put(info, 1, 2);
    Put(info, f.bits, 2);
    Put(info, f.compression, 4);
    Put(info, 0, 4);  // image size
    Put(info, 2835, 4);
    Put(info, 2835, 4);
    Put(info, f.colours_used, 4);
    Put(info, 0, 4);  // important colours
    if (f.header > 40) {
      for (uint32_t m : f.masks)
        Put(info, m, 4);
      info.resize(static_cast<size_t>(f.header), 0);
    } else if (f.compression == 3 || f.compression == 6) {
      for (int i = 0; i < (f.compression == 6 ? 4 : 3); ++i)
        Put(info, f.masks[static_cast<size_t>(i)], 4);
    }
  }
  for (uint32_t colour : f.palette)
    Put(info, colour, f.header == 12 ? 3 : 4);
  std::vector<uint8_t> pixels;
  for (const auto& row : f.rows) {
    pixels.insert(pixels.end(), row.begin(), row.end());
    while (pixels.size() % 4 != 0)
      pixels.push_back(0);
  }
  const int64_t offset =
      f.data_offset >= 0 ? f.data_offset : 14 + static_cast<int64_t>(info.size());
  std::vector<uint8_t> out = {'B', 'M'};
  Put(out, 14 + info.size() + pixels.size(), 4);
  Put(out, 0, 4);
  Put(out, static_cast<uint64_t>(offset), 4);
  out.insert(out.end(), info.begin(), info.end());
  while (static_cast<int64_t>(out.size()) < offset)
    out.push_back(0);
  out.insert(out.end(), pixels.begin(), pixels.end());
  out.resize(out.size() - static_cast<size_t>(f.cut));
  return out;
}

runtime::TMemoryStream StreamOf(const std::vector<uint8_t>& bytes) {
  runtime::TMemoryStream stream;
  stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  stream.SetPosition(0);
  return stream;
}

bool Load(const std::vector<uint8_t>& bytes, TBitmapSurface& surface) {
  runtime::TMemoryStream stream = StreamOf(bytes);
  TBitmapCodecBMP codec;
  return codec.LoadFromStream(stream, surface, 0);
}

std::vector<uint8_t> Bytes(std::initializer_list<int> values) {
  std::vector<uint8_t> out;
  for (int v : values)
    out.push_back(static_cast<uint8_t>(v));
  return out;
}

// Little-endian 16- and 32-bit pixels of a row.
std::vector<uint8_t> Words16(std::initializer_list<uint32_t> values) {
  std::vector<uint8_t> out;
  for (uint32_t v : values)
    Put(out, v, 2);
  return out;
}
std::vector<uint8_t> Words32(std::initializer_list<uint32_t> values) {
  std::vector<uint8_t> out;
  for (uint32_t v : values)
    Put(out, v, 4);
  return out;
}

struct BmpCase {
  const char* name;
  BmpFile file;
  bool loads;
  // The picture as premultiplied 0xAARRGGBB words, top row first (when it loads).
  std::vector<std::vector<uint32_t>> want;
};

void PrintTo(const BmpCase& c, std::ostream* os) {
  *os << c.name;
}

std::vector<BmpCase> Cases() {
  const std::array<uint32_t, 4> no_masks{};
  std::vector<BmpCase> cases;
  // --- depths and palettes
  cases.push_back({"one_bit_bottom_up",
                   {40,
                    3,
                    2,
                    1,
                    0,
                    no_masks,
                    {0x000000, 0xFFFFFF},
                    0,
                    {Bytes({0b10100000}), Bytes({0b01000000})}},
                   true,
                   {{0xFF000000, 0xFFFFFFFF, 0xFF000000}, {0xFFFFFFFF, 0xFF000000, 0xFFFFFFFF}}});
  std::vector<uint32_t> grey16;
  for (uint32_t i = 0; i < 16; ++i)
    grey16.push_back(i * 0x111111);
  cases.push_back({"four_bit",
                   {40, 3, 1, 4, 0, no_masks, grey16, 0, {Bytes({0x0F, 0x70})}},
                   true,
                   {{0xFF000000, 0xFFFFFFFF, 0xFF777777}}});
  cases.push_back({"eight_bit_top_down",
                   {40,
                    2,
                    -2,
                    8,
                    0,
                    no_masks,
                    {0x102030, 0x405060, 0x708090},
                    3,
                    {Bytes({0, 1}), Bytes({2, 0})}},
                   true,
                   {{0xFF102030, 0xFF405060}, {0xFF708090, 0xFF102030}}});
  cases.push_back({"eight_bit_short_palette_in_range",
                   {40, 2, 1, 8, 0, no_masks, {0xFF0000, 0x00FF00}, 2, {Bytes({1, 0})}},
                   true,
                   {{0xFF00FF00, 0xFFFF0000}}});
  cases.push_back({"eight_bit_index_past_short_palette",
                   {40, 2, 1, 8, 0, no_masks, {0xFF0000, 0x00FF00}, 2, {Bytes({1, 5})}},
                   false,
                   {}});
  {
    // The data offset cuts the declared palette short: index 2 lies past what is there.
    BmpFile f{40, 1, 1, 8, 0, no_masks, {0x111111, 0x222222, 0x333333}, 3, {Bytes({2})}};
    f.data_offset = 14 + 40 + 2 * 4;
    cases.push_back({"palette_overlapping_the_pixels", f, false, {}});
  }
  cases.push_back(
      {"twenty_four_bit",
       {40, 2, 1, 24, 0, no_masks, {}, 0, {Bytes({0x10, 0x20, 0x30, 0x40, 0x50, 0x60})}},
       true,
       {{0xFF302010, 0xFF605040}}});
  // --- 16 and 32 bits, plain and with bit fields
  cases.push_back({"sixteen_bit_plain_is_555",
                   {40, 3, 1, 16, 0, no_masks, {}, 0, {Words16({0x7C00, 0x03E0, 0x001F})}},
                   true,
                   {{0xFFFF0000, 0xFF00FF00, 0xFF0000FF}}});
  cases.push_back(
      {"sixteen_bit_fields_565",
       {40, 2, 1, 16, 3, {0xF800, 0x07E0, 0x001F, 0}, {}, 0, {Words16({0xF800, 0x07E0})}},
       true,
       {{0xFFFF0000, 0xFF00FF00}}});
  cases.push_back({"thirty_two_bit_plain_zero_fourth_byte_is_opaque",
                   {40, 2, 1, 32, 0, no_masks, {}, 0, {Words32({0x00112233, 0x00445566})}},
                   true,
                   {{0xFF112233, 0xFF445566}}});
  cases.push_back({"thirty_two_bit_plain_ignores_the_fourth_byte",
                   {40, 2, 1, 32, 0, no_masks, {}, 0, {Words32({0x80FF0000, 0x00FFFFFF})}},
                   true,
                   {{0xFFFF0000, 0xFFFFFFFF}}});
  cases.push_back({"v4_alpha_mask_over_zero_alpha_is_opaque",
                   {108,
                    2,
                    1,
                    32,
                    3,
                    {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000},
                    {},
                    0,
                    {Words32({0x0000FF00, 0x000000FF})}},
                   true,
                   {{0xFF00FF00, 0xFF0000FF}}});
  cases.push_back({"bit_fields_all_zero",
                   {40, 2, 1, 32, 3, no_masks, {}, 0, {Words32({0x00FF0000, 0x0000FF00})}},
                   false,
                   {}});
  cases.push_back({"bit_field_wider_than_24_bits",
                   {40,
                    2,
                    1,
                    32,
                    3,
                    {0x01FFFFFF, 0x3E000000, 0xC0000000, 0},
                    {},
                    0,
                    {Words32({0x01FFFFFF, 0xC0000000})}},
                   true,
                   {{0xFFFF0000, 0xFF0000FF}}});
  cases.push_back({"alpha_bit_fields_after_the_info_header",
                   {40,
                    1,
                    1,
                    32,
                    6,
                    {0x0000FF00, 0x00FF0000, 0xFF000000, 0x000000FF},
                    {},
                    0,
                    {Words32({0x0000FF80})}},
                   true,
                   {{0x80800000}}});
  // --- V4 and V5 headers
  cases.push_back({"v4_bit_fields_with_alpha",
                   {108,
                    2,
                    1,
                    32,
                    3,
                    {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000},
                    {},
                    0,
                    {Words32({0x4000FF00, 0xFF0000FF})}},
                   true,
                   {{0x40004000, 0xFF0000FF}}});
  cases.push_back({"v5_plain_sixteen_bit_ignores_header_masks",
                   {124, 1, 1, 16, 0, {0x000F, 0x00F0, 0x0F00, 0}, {}, 0, {Words16({0x7C00})}},
                   true,
                   {{0xFFFF0000}}});
  cases.push_back({"v5_twenty_four_bit_top_down",
                   {124, 1, -2, 24, 0, no_masks, {}, 0, {Bytes({0, 0, 255}), Bytes({255, 0, 0})}},
                   true,
                   {{0xFFFF0000}, {0xFF0000FF}}});
  // --- core header
  cases.push_back({"core_twenty_four_bit",
                   {12,
                    2,
                    2,
                    24,
                    0,
                    no_masks,
                    {},
                    0,
                    {Bytes({1, 2, 3, 4, 5, 6}), Bytes({7, 8, 9, 10, 11, 12})}},
                   true,
                   {{0xFF090807, 0xFF0C0B0A}, {0xFF030201, 0xFF060504}}});
  cases.push_back({"core_eight_bit_three_byte_palette",
                   {12, 2, 1, 8, 0, no_masks, {0xABCDEF, 0x123456}, 0, {Bytes({1, 0})}},
                   true,  // the core header declares 256 entries; the offset leaves room for two
                   {{0xFF123456, 0xFFABCDEF}}});
  {
    BmpFile f{12, 2, 1, 8, 0, no_masks, {}, 0, {Bytes({1, 0})}};
    f.palette.assign(256, 0);
    f.palette[0] = 0xABCDEF;
    f.palette[1] = 0x123456;
    cases.push_back({"core_eight_bit_full_palette", f, true, {{0xFF123456, 0xFFABCDEF}}});
  }
  {
    // A core header's height is unsigned: 40000 rows, bottom-up.
    BmpFile f{12, 1, 40000, 24, 0, no_masks, {}, 0, {}};
    for (int r = 0; r < 40000; ++r)
      f.rows.push_back(r == 0       ? Bytes({0, 0, 255})
                       : r == 39999 ? Bytes({255, 0, 0})
                                    : Bytes({0, 0, 0}));
    std::vector<std::vector<uint32_t>> want(40000, {0xFF000000});
    want.front() = {0xFF0000FF};
    want.back() = {0xFFFF0000};
    cases.push_back({"core_height_above_32767", f, true, want});
  }
  // --- broken headers and data
  {
    BmpFile f{40, 2, 1, 24, 0, no_masks, {}, 0, {Bytes({1, 2, 3, 4, 5, 6})}};
    f.data_offset = 0;
    cases.push_back({"data_offset_zero", f, false, {}});
  }
  {
    BmpFile f{40, 2, 1, 24, 0, no_masks, {}, 0, {Bytes({1, 2, 3, 4, 5, 6})}};
    f.data_offset = 20;
    cases.push_back({"data_offset_inside_the_header", f, false, {}});
  }
  {
    BmpFile f{
        40, 2, 2, 24, 0, no_masks, {}, 0, {Bytes({1, 2, 3, 4, 5, 6}), Bytes({1, 2, 3, 4, 5, 6})}};
    f.cut = 1;
    cases.push_back({"truncated_last_row", f, false, {}});
  }
  cases.push_back(
      {"rows_missing", {40, 2, 3, 24, 0, no_masks, {}, 0, {Bytes({1, 2, 3, 4, 5, 6})}}, false, {}});
  cases.push_back({"zero_width", {40, 0, 1, 24, 0, no_masks, {}, 0, {Bytes({})}}, false, {}});
  cases.push_back({"unknown_depth", {40, 1, 1, 7, 0, no_masks, {}, 0, {Bytes({0})}}, false, {}});
  cases.push_back(
      {"huge_claim_16384_square", {40, 16384, 16384, 32, 0, no_masks, {}, 0, {}}, false, {}});
  cases.push_back(
      {"huge_claim_2_to_28_by_1", {40, 1 << 28, 1, 8, 0, no_masks, {0}, 1, {}}, false, {}});
  return cases;
}

class BmpCraftedTest : public ::testing::TestWithParam<BmpCase> {};

TEST_P(BmpCraftedTest, GivesThePixelsOrFails) {
  const BmpCase& c = GetParam();
  TBitmapSurface surface;
  const bool loaded = Load(Build(c.file), surface);
  ASSERT_EQ(loaded, c.loads);
  if (!c.loads)
    return;
  EXPECT_TRUE(imaging_test::SurfaceIs(surface, c.want));
}

INSTANTIATE_TEST_SUITE_P(Files, BmpCraftedTest, ::testing::ValuesIn(Cases()),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// Run-length encoded files (RLE8, RLE4), the same as the imaging component is compared with on
// Windows.
class BmpRleTest : public ::testing::TestWithParam<imaging_test::RleCase> {};

TEST_P(BmpRleTest, GivesThePixelsOrFails) {
  const imaging_test::RleCase& c = GetParam();
  TBitmapSurface surface;
  const bool loaded = Load(imaging_test::RleBmp(c), surface);
  ASSERT_EQ(loaded, c.loads);
  if (!c.loads) {
    EXPECT_EQ(surface.Width(), 0);
    return;
  }
  EXPECT_TRUE(imaging_test::SurfaceIs(surface, c.want));
}

INSTANTIATE_TEST_SUITE_P(Files, BmpRleTest, ::testing::ValuesIn(imaging_test::RleCases()),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// A header claiming a huge picture over a few bytes of data is refused before the picture is
// allocated: the load fails cleanly within a budget far below the claimed size.
TEST(BmpMemoryTest, HugeClaimsFailWithinASmallBudget) {
  if (imaging_test::kSanitized)
    GTEST_SKIP() << "a sanitizer's shadow memory and allocator swamp the figures";
  const std::array<uint32_t, 4> no_masks{};
  const std::vector<uint32_t> two = {0x000000, 0xFFFFFF};
  struct Claim {
    const char* name;
    BmpFile file;
    bool loads;
  };
  BmpFile frame{40, 1920, 1080, 24, 0, no_masks, {}, 0, {}};
  frame.rows.assign(1080, std::vector<uint8_t>(1920 * 3, 0x40));
  const std::vector<Claim> claims = {
      {"32_bit_16384_square",
       {40, 16384, 16384, 32, 0, no_masks, {}, 0, {Words32({1, 2, 3})}},
       false},
      {"8_bit_2_to_28_by_1", {40, 1 << 28, 1, 8, 0, no_masks, {0}, 1, {Bytes({0, 0, 0})}}, false},
      {"24_bit_16384_square_top_down",
       {40, 16384, -16384, 24, 0, no_masks, {}, 0, {Bytes({1, 2, 3})}},
       false},
      // Run-length data that fails after two lines (no end-of-bitmap escape): what it reached.
      {"rle8_16384_square_cut_after_two_lines",
       {40, 16384, 16384, 8, 1, no_masks, two, 2, {Bytes({255, 1, 0, 0, 255, 1, 0, 0})}},
       false},
      {"rle8_256_by_2_to_20_delta_then_run_past_the_row",
       {40, 256, 1 << 20, 8, 1, no_masks, two, 2, {Bytes({0, 2, 200, 255, 100, 1, 0, 1})}},
       false},
      {"frame_size", frame, true},
  };
  constexpr int64_t kBudget = int64_t{64} << 20;
  for (const Claim& claim : claims) {
    const std::vector<uint8_t> bytes = Build(claim.file);
    EXPECT_EXIT(
        imaging_test::LoadWithinBudgetAndExit(
            [&](TBitmapSurface& surface) { return Load(bytes, surface); }, claim.loads, kBudget),
        ::testing::ExitedWithCode(0), "")
        << claim.name;
  }
}

// The file the writer must give for `surface`, built the plain way: both headers, then the rows
// from the bottom one up, each pixel's blue, green and red as stored, zeros up to 4 bytes a row.
std::vector<uint8_t> ExpectedFile(const TBitmapSurface& surface) {
  const int64_t row_size = (int64_t{surface.Width()} * 3 + 3) & ~int64_t{3};
  const int64_t image_size = row_size * surface.Height();
  std::vector<uint8_t> out = {'B', 'M'};
  Put(out, static_cast<uint64_t>(54 + image_size), 4);
  Put(out, 0, 4);
  Put(out, 54, 4);
  Put(out, 40, 4);
  Put(out, static_cast<uint32_t>(surface.Width()), 4);
  Put(out, static_cast<uint32_t>(surface.Height()), 4);
  Put(out, 1, 2);
  Put(out, 24, 2);
  Put(out, 0, 4);
  Put(out, static_cast<uint64_t>(image_size), 4);
  Put(out, 3780, 4);
  Put(out, 3780, 4);
  Put(out, 0, 4);
  Put(out, 0, 4);
  for (int32_t y = surface.Height() - 1; y >= 0; --y) {
    const uint8_t* row = surface.GetScanline(y);
    for (int32_t x = 0; x < surface.Width(); ++x)
      out.insert(out.end(), {row[x * 4], row[x * 4 + 1], row[x * 4 + 2]});
    for (int64_t pad = int64_t{surface.Width()} * 3; pad < row_size; ++pad)
      out.push_back(0);
  }
  return out;
}

// A memory stream that notes the threads its writes ran on.
class TThreadNotingStream : public runtime::TMemoryStream {
 public:
  int64_t Write(const void* buffer, int64_t count) override {
    write_threads.insert(std::this_thread::get_id());
    return TMemoryStream::Write(buffer, count);
  }
  std::set<std::thread::id> write_threads;
};

struct EncodeCase {
  const char* name;
  int32_t width;
  int32_t height;
};
void PrintTo(const EncodeCase& c, std::ostream* os) {
  *os << c.name;
}

class BmpEncodeTest : public ::testing::TestWithParam<EncodeCase> {};

// The writer cuts the file into blocks at fixed offsets, wherever they fall in a row: at the
// headers' end, inside a pixel, inside a row's padding. Sizes of several blocks with each
// padding (0 to 3 bytes) and rows shorter and longer than a block give all of these.
TEST_P(BmpEncodeTest, WritesTheExpectedBytes) {
  const EncodeCase& c = GetParam();
  TBitmapSurface surface;
  surface.SetSize(c.width, c.height);
  std::mt19937 random(11);
  for (int32_t y = 0; y < c.height; ++y) {
    uint8_t* row = surface.GetScanline(y);
    for (int32_t i = 0; i < c.width * 4; ++i)
      row[i] = static_cast<uint8_t>(random());
  }
  TThreadNotingStream stream;
  TBitmapCodecBMP codec;
  ASSERT_TRUE(codec.SaveToStream(stream, surface, ".bmp", nullptr));
  // The conversion may run on a helper thread; the stream is written on the caller's only.
  EXPECT_EQ(stream.write_threads, std::set<std::thread::id>{std::this_thread::get_id()});
  const std::vector<uint8_t> want = ExpectedFile(surface);
  ASSERT_EQ(stream.Size(), static_cast<int64_t>(want.size()));
  for (size_t i = 0; i < want.size(); ++i)
    ASSERT_EQ(stream.Memory()[i], want[i]) << "byte " << i;
}

INSTANTIATE_TEST_SUITE_P(Sizes, BmpEncodeTest,
                         ::testing::Values(EncodeCase{"frame_1920x1080", 1920, 1080},
                                           EncodeCase{"padding_1_1921x300", 1921, 300},
                                           EncodeCase{"padding_2_1366x200", 1366, 200},
                                           EncodeCase{"padding_3_1023x500", 1023, 500},
                                           EncodeCase{"one_pixel_rows_1x70000", 1, 70000},
                                           EncodeCase{"row_longer_than_a_block_90001x3", 90001, 3},
                                           EncodeCase{"smaller_than_a_block_37x23", 37, 23}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace imaging
