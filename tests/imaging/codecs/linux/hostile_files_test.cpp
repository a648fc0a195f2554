// Hostile and damaged PNG, TIFF, GIF and JPEG files through the registry's stream load (the path
// every load takes): cut-off or corrupt data fails instead of loading made-up pixels, a header
// that claims a huge picture over a few bytes fails within a small memory budget, and the
// variants a reader must place right (bottom-up TIFF, tiles, GIF frames) load as they should.
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <tiffio.h>
#include <zlib.h>

// clang-format off
#include <cstdio>
#include <jpeglib.h>
// clang-format on

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "imaging/bitmap/bitmap.h"
#include "imaging/codecs/bitmap_codec_manager.h"
#include "imaging/codecs/bitmap_files.h"
#include "imaging/codecs/linux/support/memory_limit.h"
#include "imaging/codecs/register_codecs.h"
#include "imaging/imaging_errors.h"
#include "imaging/support/registered_codecs_fixture.h"
#include "imaging/support/surface_pixels.h"
#include "runtime/stream.h"
#include "support/file_contents.h"
#include "support/scratch_dir.h"

namespace imaging {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// --- writers

void PutBe32(Bytes& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8)
    out.push_back(static_cast<uint8_t>(v >> shift));
}

// A PNG chunk with its length and CRC.
void PngChunk(Bytes& out, const char* type, const Bytes& data) {
  PutBe32(out, static_cast<uint32_t>(data.size()));
  Bytes body(type, type + 4);
  body.insert(body.end(), data.begin(), data.end());
  out.insert(out.end(), body.begin(), body.end());
  PutBe32(out, static_cast<uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size()))));
}

// An 8-bit RGBA PNG of `width` x `height` whose IDAT holds `raw` (filter bytes and pixels)
// compressed.
Bytes Png(uint32_t width, uint32_t height, bool interlaced, const Bytes& raw) {
  Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  Bytes header;
  PutBe32(header, width);
  PutBe32(header, height);
  header.insert(header.end(), {8, 6, 0, 0, static_cast<uint8_t>(interlaced ? 1 : 0)});
  PngChunk(out, "IHDR", header);
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  Bytes compressed(size);
  compress(compressed.data(), &size, raw.data(), static_cast<uLong>(raw.size()));
  compressed.resize(size);
  PngChunk(out, "IDAT", compressed);
  PngChunk(out, "IEND", {});
  return out;
}

// Rows of a `width` x `height` RGBA picture, each with filter byte 0.
Bytes RawRows(uint32_t width, uint32_t height) {
  Bytes raw;
  for (uint32_t y = 0; y < height; ++y) {
    raw.push_back(0);
    for (uint32_t x = 0; x < width; ++x)
      raw.insert(raw.end(), {static_cast<uint8_t>(x * 9), static_cast<uint8_t>(y * 7), 60, 255});
  }
  return raw;
}

// A TIFF written by libtiff into a file of `dir`: `rows` of 8-bit RGB, `width` wide, with the
// tags `setup` sets (compression, orientation, strips or tiles).
Bytes Tiff(const fs::path& dir, uint32_t width, const std::vector<Bytes>& rows,
           const std::function<void(TIFF*)>& setup, bool tiled = false) {
  const std::string file = (dir / "crafted.tif").string();
  TIFF* tiff = TIFFOpen(file.c_str(), "w");
  const auto height = static_cast<uint32_t>(rows.size());
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  setup(tiff);
  if (tiled) {
    uint32_t tile_width = 0;
    uint32_t tile_length = 0;
    TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &tile_width);
    TIFFGetField(tiff, TIFFTAG_TILELENGTH, &tile_length);
    Bytes tile(static_cast<size_t>(tile_width) * tile_length * 3);
    for (uint32_t ty = 0; ty < height; ty += tile_length) {
      for (uint32_t tx = 0; tx < width; tx += tile_width) {
        std::fill(tile.begin(), tile.end(), 0);
        for (uint32_t y = 0; y < tile_length && ty + y < height; ++y) {
          for (uint32_t x = 0; x < tile_width && tx + x < width; ++x) {
            std::memcpy(&tile[(static_cast<size_t>(y) * tile_width + x) * 3],
                        &rows[ty + y][(tx + x) * 3], 3);
          }
        }
        TIFFWriteTile(tiff, tile.data(), tx, ty, 0, 0);
      }
    }
  } else {
    for (uint32_t y = 0; y < height; ++y) {
      Bytes row = rows[y];
      TIFFWriteScanline(tiff, row.data(), y, 0);
    }
  }
  TIFFClose(tiff);
  const std::string bytes = testsupport::ReadAll(file);
  return Bytes(bytes.begin(), bytes.end());
}

// An 8-bit RGB row of `width` pixels of one colour.
Bytes RgbRow(uint32_t width, uint8_t r, uint8_t g, uint8_t b) {
  Bytes row;
  for (uint32_t x = 0; x < width; ++x)
    row.insert(row.end(), {r, g, b});
  return row;
}

int GifWriteTo(GifFileType* gif, const GifByteType* data, int length) {
  auto* out = static_cast<Bytes*>(gif->UserData);
  out->insert(out->end(), data, data + length);
  return length;
}

// A GIF with a logical screen of `screen_w` x `screen_h` and the frames given as (left, top,
// width, height, palette index filling the frame).
struct GifFrame {
  int left, top, width, height, index;
};
Bytes Gif(int screen_w, int screen_h, const std::vector<GifFrame>& frames) {
  Bytes out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, GifWriteTo, &error);
  GifColorType colours[4] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
  ColorMapObject* map = GifMakeMapObject(4, colours);
  EGifPutScreenDesc(gif, screen_w, screen_h, 2, 0, map);
  for (const GifFrame& f : frames) {
    EGifPutImageDesc(gif, f.left, f.top, f.width, f.height, false, nullptr);
    std::vector<GifPixelType> line(static_cast<size_t>(f.width),
                                   static_cast<GifPixelType>(f.index));
    for (int y = 0; y < f.height; ++y)
      EGifPutLine(gif, line.data(), f.width);
  }
  EGifCloseFile(gif, &error);
  GifFreeMapObject(map);
  return out;
}

// A GIF whose frame descriptor claims `width` x `height` over the data of an 8 x 8 frame.
Bytes GifFrameClaim(uint16_t width, uint16_t height) {
  Bytes gif = Gif(width, height, {{0, 0, 8, 8, 1}});
  const size_t frame = 13 + 4 * 3;  // after the header, screen and four-colour table
  EXPECT_EQ(gif[frame], 0x2C);
  gif[frame + 5] = static_cast<uint8_t>(width);
  gif[frame + 6] = static_cast<uint8_t>(width >> 8);
  gif[frame + 7] = static_cast<uint8_t>(height);
  gif[frame + 8] = static_cast<uint8_t>(height >> 8);
  return gif;
}

struct TJpegDestination {
  jpeg_destination_mgr pub;
  Bytes* out;
  JOCTET buffer[4096];
};

// A grey JPEG of `width` x `height` (a gradient), Huffman or arithmetic coded.
Bytes Jpeg(uint32_t width, uint32_t height, bool arithmetic) {
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  Bytes out;
  TJpegDestination dest{};
  dest.out = &out;
  dest.pub.init_destination = [](j_compress_ptr c) {
    auto* d = reinterpret_cast<TJpegDestination*>(c->dest);
    d->pub.next_output_byte = d->buffer;
    d->pub.free_in_buffer = sizeof d->buffer;
  };
  dest.pub.empty_output_buffer = [](j_compress_ptr c) -> boolean {
    auto* d = reinterpret_cast<TJpegDestination*>(c->dest);
    d->out->insert(d->out->end(), d->buffer, d->buffer + sizeof d->buffer);
    d->pub.next_output_byte = d->buffer;
    d->pub.free_in_buffer = sizeof d->buffer;
    return TRUE;
  };
  dest.pub.term_destination = [](j_compress_ptr c) {
    auto* d = reinterpret_cast<TJpegDestination*>(c->dest);
    d->out->insert(d->out->end(), d->buffer,
                   d->buffer + (sizeof d->buffer - d->pub.free_in_buffer));
  };
  info.dest = &dest.pub;
  info.image_width = width;
  info.image_height = height;
  info.input_components = 1;
  info.in_color_space = JCS_GRAYSCALE;
  jpeg_set_defaults(&info);
  info.arith_code = arithmetic ? TRUE : FALSE;
  jpeg_start_compress(&info, TRUE);
  Bytes row(width);
  while (info.next_scanline < height) {
    for (uint32_t x = 0; x < width; ++x)
      row[x] = static_cast<uint8_t>((x * 3 + info.next_scanline * 5) % 256);
    JSAMPROW p = row.data();
    jpeg_write_scanlines(&info, &p, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return out;
}

// The offset of the start-of-frame marker's height field in a JPEG.
size_t JpegFrameSize(const Bytes& jpeg) {
  for (size_t i = 2; i + 8 < jpeg.size(); ++i) {
    if (jpeg[i] == 0xFF && (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC9))
      return i + 5;
  }
  return 0;
}

// --- loading

class HostileFilesTest : public testing_support::TRegisteredCodecsFixture {};

// Through the registry: IsValid picks the codec, as for a program's load.
bool Load(const Bytes& bytes, TBitmapSurface& surface) {
  runtime::TMemoryStream stream;
  if (!bytes.empty())
    stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  stream.SetPosition(0);
  return TBitmapCodecManager::LoadFromStream(stream, surface, 0);
}

struct DamagedCase {
  const char* name;
  std::function<Bytes(const fs::path& dir)> make;
};

void PrintTo(const DamagedCase& c, std::ostream* os) {
  *os << c.name;
}

// Damaged files: each must fail to load.
const DamagedCase kDamaged[] = {
    {"png_cut_inside_its_data",
     [](const fs::path&) {
       Bytes png = Png(40, 30, false, RawRows(40, 30));
       png.resize(png.size() / 2);
       return png;
     }},
    {"png_rows_missing_from_its_data",
     [](const fs::path&) { return Png(40, 30, false, RawRows(40, 10)); }},
    {"interlaced_png_passes_missing",
     [](const fs::path&) { return Png(40, 30, true, RawRows(20, 6)); }},
    {"tiff_strip_data_garbled",
     [](const fs::path& dir) {
       Bytes tiff = Tiff(dir, 50, std::vector<Bytes>(40, RgbRow(50, 1, 2, 3)), [](TIFF* t) {
         TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
         TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 8);
       });
       // libtiff writes the strips first and the directory after them: garble their second half.
       const uint32_t directory = tiff[4] | (tiff[5] << 8) | (tiff[6] << 16) | (tiff[7] << 24);
       std::memset(tiff.data() + 8 + (directory - 8) / 2, 0xA5, (directory - 8) / 2);
       return tiff;
     }},
    {"tiff_sizes_whose_product_overflows",  // found by the fuzz target
     [](const fs::path&) {
       return Bytes{
           0x49, 0x49, 0x2a, 0x00, 0x08, 0x00, 0x00, 0x00, 0x0a, 0x00, 0x00, 0x01, 0x04, 0x00, 0x01,
           0x00, 0x00, 0x00, 0x0d, 0x10, 0x00, 0x84, 0x01, 0x01, 0x04, 0x00, 0x01, 0x00, 0x00, 0x00,
           0x01, 0x00, 0x00, 0xff, 0xff, 0x01, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00,
           0x00, 0x11, 0x01, 0x04, 0x00, 0x01, 0x00, 0x00, 0x00, 0x8c, 0x00, 0x00, 0x00, 0x00, 0x00,
           0x11, 0x01, 0x04, 0x00, 0x01, 0x00, 0x00, 0x00, 0x8c, 0x00, 0x00, 0x00, 0x15, 0xec, 0x01,
           0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0x03,
           0x00, 0x00, 0x1b, 0x16, 0x01, 0x04, 0x00, 0x01, 0x00, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00,
           0x00, 0x00, 0x04, 0x00, 0x00, 0x0a, 0x00, 0x00, 0x01, 0x04, 0x00, 0x01, 0x00, 0x00, 0x00,
           0x0d, 0x01, 0x00, 0x00, 0x63, 0x72, 0x31, 0x36, 0x42, 0x01, 0x9f,
       };
     }},
    {"gif_frame_data_cut",
     [](const fs::path&) {
       Bytes gif = Gif(20, 20, {{0, 0, 20, 20, 1}});
       gif.resize(gif.size() - 8);
       return gif;
     }},
    {"gif_without_frames", [](const fs::path&) { return Gif(20, 20, {}); }},
    {"jpeg_cut_in_half",
     [](const fs::path&) {
       Bytes jpeg = Jpeg(64, 64, false);
       jpeg.resize(jpeg.size() / 2);
       return jpeg;
     }},
    {"jpeg_entropy_data_overwritten_with_a_marker",
     [](const fs::path&) {
       Bytes jpeg = Jpeg(64, 64, false);
       // A restart-free scan hit by 0xFF 0xD9 halfway: the data segment ends early.
       const size_t middle = jpeg.size() / 2 + 100;
       jpeg[middle] = 0xFF;
       jpeg[middle + 1] = 0xD9;
       return jpeg;
     }},
    {"jpeg_arithmetic_coded", [](const fs::path&) { return Jpeg(32, 32, true); }},
    {"jpeg_arithmetic_coded_and_cut",
     [](const fs::path&) {
       Bytes jpeg = Jpeg(64, 64, true);
       jpeg.resize(jpeg.size() / 2);
       jpeg.insert(jpeg.end(), {0xFF, 0xD9});
       return jpeg;
     }},
};

class DamagedFileTest : public HostileFilesTest,
                        public ::testing::WithParamInterface<DamagedCase> {};

TEST_P(DamagedFileTest, FailsToLoad) {
  TBitmapSurface surface;
  bool loaded = true;
  try {
    loaded = Load(GetParam().make(scratch_.Path()), surface);
  } catch (const EBitmapTooLarge&) {
    loaded = false;  // a size beyond the cap is refused by name
  }
  EXPECT_FALSE(loaded);
  EXPECT_EQ(surface.Width(), 0);
}

INSTANTIATE_TEST_SUITE_P(Files, DamagedFileTest, ::testing::ValuesIn(kDamaged),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(HostileFilesTest, HarmlessJpegWarningsStillLoad) {
  Bytes jpeg = Jpeg(16, 16, false);
  // Stray bytes before the end marker: the library skips them with a warning.
  jpeg.insert(jpeg.end() - 2, {0x12, 0x34, 0x56});
  TBitmapSurface surface;
  ASSERT_TRUE(Load(jpeg, surface));
  EXPECT_EQ(surface.Width(), 16);
}

TEST_F(HostileFilesTest, BottomUpTiffLoadsRightSideUp) {
  const std::vector<Bytes> rows = {RgbRow(3, 255, 0, 0), RgbRow(3, 0, 255, 0),
                                   RgbRow(3, 0, 0, 255)};
  for (uint16_t rows_per_strip : {1, 2, 3}) {
    SCOPED_TRACE(rows_per_strip);
    const Bytes tiff = Tiff(scratch_.Path(), 3, rows, [&](TIFF* t) {
      TIFFSetField(t, TIFFTAG_ORIENTATION, ORIENTATION_BOTLEFT);
      TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, rows_per_strip);
    });
    TBitmapSurface surface;
    ASSERT_TRUE(Load(tiff, surface));
    ASSERT_EQ(surface.Height(), 3);
    // The file's first row is the picture's bottom row.
    EXPECT_EQ(imaging_test::SurfacePixel(surface, 0, 0), 0xFF0000FFu);
    EXPECT_EQ(imaging_test::SurfacePixel(surface, 2, 1), 0xFF00FF00u);
    EXPECT_EQ(imaging_test::SurfacePixel(surface, 1, 2), 0xFFFF0000u);
  }
}

TEST_F(HostileFilesTest, StripsAndTilesLoadInPlace) {
  std::vector<Bytes> rows;
  for (uint8_t y = 0; y < 37; ++y) {
    Bytes row;
    for (uint32_t x = 0; x < 45; ++x)
      row.insert(row.end(), {static_cast<uint8_t>(x * 5), static_cast<uint8_t>(y * 6), 7});
    rows.push_back(row);
  }
  const Bytes striped = Tiff(scratch_.Path(), 45, rows, [](TIFF* t) {
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 5);
  });
  const Bytes tiled = Tiff(
      scratch_.Path(), 45, rows,
      [](TIFF* t) {
        TIFFSetField(t, TIFFTAG_TILEWIDTH, 16);
        TIFFSetField(t, TIFFTAG_TILELENGTH, 16);
      },
      true);
  for (const Bytes* file : {&striped, &tiled}) {
    TBitmapSurface surface;
    ASSERT_TRUE(Load(*file, surface));
    ASSERT_EQ(surface.Width(), 45);
    ASSERT_EQ(surface.Height(), 37);
    for (int32_t y = 0; y < 37; ++y) {
      for (int32_t x = 0; x < 45; ++x) {
        const uint32_t want = 0xFF000007u | (static_cast<uint32_t>(x * 5) << 16) |
                              (static_cast<uint32_t>(y * 6) << 8);
        ASSERT_EQ(imaging_test::SurfacePixel(surface, x, y), want) << x << "," << y;
      }
    }
  }
}

// One strip that decodes to more than libtiff may allocate at once (about 36 MiB): read a row
// at a time, every row in its place, in both row orders.
TEST_F(HostileFilesTest, StripsLargerThanTheAllocationCapLoadByRows) {
  constexpr uint32_t kWidth = 4200;
  constexpr uint32_t kHeight = 3000;
  std::vector<Bytes> rows;
  for (uint32_t y = 0; y < kHeight; ++y)
    rows.push_back(RgbRow(kWidth, static_cast<uint8_t>(y), static_cast<uint8_t>(y >> 8), 77));
  for (uint16_t orientation : {ORIENTATION_TOPLEFT, ORIENTATION_BOTLEFT}) {
    SCOPED_TRACE(orientation);
    const Bytes tiff = Tiff(scratch_.Path(), kWidth, rows, [&](TIFF* t) {
      TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
      TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, kHeight);
      TIFFSetField(t, TIFFTAG_ORIENTATION, orientation);
    });
    TBitmapSurface surface;
    ASSERT_TRUE(Load(tiff, surface));
    ASSERT_EQ(surface.Width(), static_cast<int32_t>(kWidth));
    ASSERT_EQ(surface.Height(), static_cast<int32_t>(kHeight));
    for (uint32_t y : {0u, 1u, 255u, 256u, 1500u, kHeight - 1}) {
      const uint32_t file_row = orientation == ORIENTATION_TOPLEFT ? y : kHeight - 1 - y;
      const uint32_t want = 0xFF000000u | ((file_row & 0xFF) << 16) | ((file_row >> 8) << 8) | 77;
      EXPECT_EQ(imaging_test::SurfacePixel(surface, 0, static_cast<int32_t>(y)), want) << y;
      EXPECT_EQ(imaging_test::SurfacePixel(surface, kWidth - 1, static_cast<int32_t>(y)), want)
          << y;
    }
  }
}

// A 16-bit RGBA strip read by rows as well: samples narrowed to 8 bits, unassociated alpha
// premultiplied, as the band reader gives them.
TEST_F(HostileFilesTest, SixteenBitRgbaStripsLoadByRows) {
  constexpr uint32_t kWidth = 1200;
  constexpr uint32_t kHeight = 400;  // 3.75 MiB in one strip
  const std::string file = (scratch_.Path() / "rgba16.tif").string();
  TIFF* tiff = TIFFOpen(file.c_str(), "w");
  ASSERT_NE(tiff, nullptr);
  const uint16_t extra[1] = {EXTRASAMPLE_UNASSALPHA};
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, kWidth);
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, kHeight);
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 16);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 4);
  TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, extra);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, kHeight);
  std::vector<uint16_t> row(kWidth * 4);
  for (uint32_t y = 0; y < kHeight; ++y) {
    for (uint32_t x = 0; x < kWidth; ++x) {
      const uint16_t alpha = x < kWidth / 2 ? 0xFFFF : 0x8080;
      const uint16_t samples[4] = {static_cast<uint16_t>((y % 256) * 257), 0xFFFF, 0x0000, alpha};
      std::memcpy(&row[x * 4], samples, sizeof samples);
    }
    ASSERT_EQ(TIFFWriteScanline(tiff, row.data(), y, 0), 1);
  }
  TIFFClose(tiff);
  const std::string bytes = testsupport::ReadAll(file);
  TBitmapSurface surface;
  ASSERT_TRUE(Load(Bytes(bytes.begin(), bytes.end()), surface));
  ASSERT_EQ(surface.Width(), static_cast<int32_t>(kWidth));
  ASSERT_EQ(surface.Height(), static_cast<int32_t>(kHeight));
  for (uint32_t y : {0u, 1u, 200u, kHeight - 1}) {
    const uint32_t red = y % 256;
    EXPECT_EQ(imaging_test::SurfacePixel(surface, 0, static_cast<int32_t>(y)),
              0xFF00FF00u | (red << 16))
        << y;
    // Alpha 0x80: every channel premultiplied by 128/255.
    const uint32_t half_red = (red * 0x80 + 127) / 255;
    const uint32_t got = imaging_test::SurfacePixel(surface, kWidth - 1, static_cast<int32_t>(y));
    EXPECT_EQ(got >> 24, 0x80u) << y;
    EXPECT_NEAR(static_cast<int>((got >> 16) & 0xFF), static_cast<int>(half_red), 1) << y;
    EXPECT_NEAR(static_cast<int>((got >> 8) & 0xFF), 0x80, 1) << y;
    EXPECT_EQ(got & 0xFF, 0u) << y;
  }
}

TEST_F(HostileFilesTest, GifLoadsFrameZeroAloneAtItsOwnSize) {
  // A frame smaller than the logical screen, placed inside it, then a damaged second frame.
  Bytes gif = Gif(50, 40, {{5, 6, 4, 3, 2}, {0, 0, 50, 40, 1}});
  gif.resize(gif.size() - 20);
  TBitmapSurface surface;
  ASSERT_TRUE(Load(gif, surface));
  EXPECT_EQ(surface.Width(), 4);
  EXPECT_EQ(surface.Height(), 3);
  EXPECT_EQ(imaging_test::SurfacePixel(surface, 0, 0), 0xFF00FF00u);
  EXPECT_EQ(imaging_test::SurfacePixel(surface, 3, 2), 0xFF00FF00u);
}

// Pictures one row above the load cap, of every kind: refused before decoding, with the cap in
// the message, and with the file's name when loaded from a file.
TEST_F(HostileFilesTest, PicturesAboveTheLoadCapAreRefusedByName) {
  Bytes jpeg = Jpeg(16, 16, false);
  const size_t size_at = JpegFrameSize(jpeg);
  ASSERT_NE(size_at, 0u);
  jpeg[size_at] = 0x40;  // 16385 high, 16384 wide
  jpeg[size_at + 1] = 0x01;
  jpeg[size_at + 2] = 0x40;
  jpeg[size_at + 3] = 0x00;
  Bytes tiff = Tiff(scratch_.Path(), 4, std::vector<Bytes>(4, RgbRow(4, 1, 2, 3)), [](TIFF* t) {
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
  });
  {
    const uint32_t dir = tiff[4] | (tiff[5] << 8) | (tiff[6] << 16) | (tiff[7] << 24);
    const int entries = tiff[dir] | (tiff[dir + 1] << 8);
    for (int e = 0; e < entries; ++e) {
      uint8_t* entry = &tiff[dir + 2 + static_cast<size_t>(e) * 12];
      const int tag = entry[0] | (entry[1] << 8);
      if (tag == TIFFTAG_IMAGEWIDTH || tag == TIFFTAG_IMAGELENGTH) {
        entry[8] = 0x00;
        entry[9] = 0x40;
        entry[8] = tag == TIFFTAG_IMAGELENGTH ? 0x01 : 0x00;
      }
    }
  }
  Bytes bmp = {'B', 'M', 0, 0,    0,    0, 0, 0,    0,    0, 54, 0, 0, 0,  40,
               0,   0,   0, 0x00, 0x40, 0, 0, 0x01, 0x40, 0, 0,  1, 0, 24, 0};
  bmp.resize(54 + 64, 0);
  const std::vector<std::pair<const char*, Bytes>> files = {
      {"png", Png(16384, 16385, false, RawRows(16, 2))},
      {"tif", tiff},
      {"gif", GifFrameClaim(16384, 16385)},
      {"jpg", jpeg},
      {"bmp", bmp},
  };
  for (const auto& [extension, bytes] : files) {
    SCOPED_TRACE(extension);
    TBitmapSurface surface;
    std::string message;
    try {
      Load(bytes, surface);
    } catch (const EBitmapTooLarge& error) {
      message = error.Message();
    }
    EXPECT_EQ(message, "Loading bitmap failed: the picture has more than 268435456 pixels.");
    const std::string file = (scratch_.Path() / (std::string("huge.") + extension)).string();
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    TBitmap bitmap;
    message.clear();
    try {
      LoadFromFile(bitmap, file);
    } catch (const EBitmapLoadingFailed& error) {
      message = error.Message();
    }
    EXPECT_EQ(message,
              "Loading bitmap failed (" + file + "): the picture has more than 268435456 pixels.");
  }
}

// A little-endian TIFF of 16384 x 16384 pixels, 16-bit RGBA with unassociated alpha, stored as
// one deflate strip whose data holds only `data_pixels` pixels of zeros: a file of under 200
// bytes whose one strip decodes to 2 GiB.
Bytes TiffClaimRgba16(uint32_t data_pixels) {
  constexpr uint32_t kSide = 16384;
  const Bytes raw(static_cast<size_t>(data_pixels) * 8, 0);
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  Bytes strip(size);
  compress2(strip.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 9);
  strip.resize(size);
  Bytes out = {'I', 'I', 42, 0};
  auto put16 = [&](uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
  };
  auto put32 = [&](uint32_t v) {
    put16(v & 0xFFFF);
    put16(v >> 16);
  };
  const uint32_t entries = 11;
  const auto directory = static_cast<uint32_t>(8 + ((strip.size() + 1) & ~size_t{1}));
  const uint32_t bits_at = directory + 2 + entries * 12 + 4;
  put32(directory);
  out.insert(out.end(), strip.begin(), strip.end());
  out.resize(directory, 0);
  put16(entries);
  auto entry = [&](uint32_t tag, uint32_t type, uint32_t count, uint32_t value) {
    put16(tag);
    put16(type);
    put32(count);
    put32(value);
  };
  entry(TIFFTAG_IMAGEWIDTH, 4, 1, kSide);
  entry(TIFFTAG_IMAGELENGTH, 4, 1, kSide);
  entry(TIFFTAG_BITSPERSAMPLE, 3, 4, bits_at);
  entry(TIFFTAG_COMPRESSION, 3, 1, COMPRESSION_ADOBE_DEFLATE);
  entry(TIFFTAG_PHOTOMETRIC, 3, 1, PHOTOMETRIC_RGB);
  entry(TIFFTAG_STRIPOFFSETS, 4, 1, 8);
  entry(TIFFTAG_SAMPLESPERPIXEL, 3, 1, 4);
  entry(TIFFTAG_ROWSPERSTRIP, 4, 1, kSide);
  entry(TIFFTAG_STRIPBYTECOUNTS, 4, 1, static_cast<uint32_t>(strip.size()));
  entry(TIFFTAG_PLANARCONFIG, 3, 1, PLANARCONFIG_CONTIG);
  entry(TIFFTAG_EXTRASAMPLES, 3, 1, EXTRASAMPLE_UNASSALPHA);
  put32(0);
  for (int i = 0; i < 4; ++i)
    put16(16);
  return out;
}

// Headers that claim a huge picture over a few bytes: refused without ever holding memory near
// the claim, while real pictures of frame size load within the same budget. The peak is taken
// in a child process, from the address space reserved (an allocation the claim asks for counts
// even where the decoder never touches its pages) and the pages resident.
TEST_F(HostileFilesTest, HugeClaimsFailWithinASmallBudget) {
  if (imaging_test::kSanitized)
    GTEST_SKIP() << "a sanitizer's shadow memory and allocator swamp the figures";
  Bytes jpeg_claim = Jpeg(16, 16, false);
  const size_t size_at = JpegFrameSize(jpeg_claim);
  ASSERT_NE(size_at, 0u);
  jpeg_claim[size_at] = 0x40;  // 16384 x 16384
  jpeg_claim[size_at + 1] = 0x00;
  jpeg_claim[size_at + 2] = 0x40;
  jpeg_claim[size_at + 3] = 0x00;
  Bytes tiff_claim =
      Tiff(scratch_.Path(), 16, std::vector<Bytes>(16, RgbRow(16, 9, 9, 9)), [](TIFF* t) {
        TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 16);
      });
  {
    // Widen the claim in the directory: width and length tags to 16384 (one strip of all rows).
    const uint32_t dir =
        tiff_claim[4] | (tiff_claim[5] << 8) | (tiff_claim[6] << 16) | (tiff_claim[7] << 24);
    const int entries = tiff_claim[dir] | (tiff_claim[dir + 1] << 8);
    for (int e = 0; e < entries; ++e) {
      uint8_t* entry = &tiff_claim[dir + 2 + static_cast<size_t>(e) * 12];
      const int tag = entry[0] | (entry[1] << 8);
      const int type = entry[2] | (entry[3] << 8);
      if (tag == TIFFTAG_IMAGEWIDTH || tag == TIFFTAG_IMAGELENGTH || tag == TIFFTAG_ROWSPERSTRIP) {
        std::memset(entry + 8, 0, 4);
        entry[8] = 0x00;
        entry[9] = 0x40;
        ASSERT_TRUE(type == 3 || type == 4);
      }
    }
  }
  const Bytes tiff_rgba16_claim = TiffClaimRgba16(64);
  EXPECT_LT(tiff_rgba16_claim.size(), 200u);
  struct Claim {
    const char* name;
    Bytes bytes;
    bool loads;
  };
  const std::vector<Claim> claims = {
      {"png_16384_square", Png(16384, 16384, false, RawRows(16, 2)), false},
      {"interlaced_png_16384_square", Png(16384, 16384, true, RawRows(16, 2)), false},
      {"tiff_16384_square_in_one_strip", tiff_claim, false},
      {"tiff_16384_square_16_bit_rgba_in_one_strip", tiff_rgba16_claim, false},
      {"gif_frame_16384_square", GifFrameClaim(16384, 16384), false},
      {"gif_screen_44045_by_4099_over_a_small_frame", Gif(44045, 4099, {{0, 0, 8, 8, 3}}), true},
      {"jpeg_16384_square", jpeg_claim, false},
      {"png_frame_size", Png(1920, 1080, false, RawRows(1920, 1080)), true},
      {"jpeg_frame_size", Jpeg(1920, 1080, false), true},
  };
  constexpr int64_t kBudget = int64_t{64} << 20;
  for (const Claim& claim : claims) {
    EXPECT_EXIT(imaging_test::LoadWithinBudgetAndExit(
                    [&](TBitmapSurface& surface) { return Load(claim.bytes, surface); },
                    claim.loads, kBudget),
                ::testing::ExitedWithCode(0), "")
        << claim.name;
  }
}

}  // namespace
}  // namespace imaging
