#include "imaging/codecs/linux/bitmap_codec_bmp.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "imaging/codecs/linux/fill_ahead.h"
#include "imaging/codecs/linux/pixel_conversion.h"
#include "imaging/codecs/surface_builder.h"

namespace imaging {

namespace {

constexpr int kFileHeaderSize = 14;
constexpr int kInfoHeaderSize = 40;
// What the encoder writes before the pixels.
constexpr int64_t kHeadersSize = kFileHeaderSize + kInfoHeaderSize;
// The encoder's unit of writing: a quarter of a core's second-level cache on the processors of
// today, and many pages.
constexpr int64_t kBlockBytes = 256 << 10;

void Put16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
  Put16(p, v);
  Put16(p + 2, v >> 16);
}
uint32_t Get16(const uint8_t* p) {
  return p[0] | (p[1] << 8);
}
uint32_t Get32(const uint8_t* p) {
  return Get16(p) | (Get16(p + 2) << 16);
}

struct TBmpHeader {
  uint32_t data_offset = 0;
  uint32_t header_size = 0;
  int32_t width = 0;
  int32_t height = 0;  // positive: bottom-up
  uint32_t bit_count = 0;
  uint32_t compression = 0;
  uint32_t colours_used = 0;
  std::array<uint32_t, 4> masks{};  // red, green, blue, alpha
  int64_t headers_end = 0;          // bytes from the file's start to the end of headers and masks
};

// Reads the file and info headers at the stream's position. The position ends after them.
bool ReadHeader(runtime::TStream& stream, TBmpHeader& header) {
  uint8_t file_header[kFileHeaderSize];
  if (stream.Read(file_header, kFileHeaderSize) != kFileHeaderSize)
    return false;
  if (file_header[0] != 'B' || file_header[1] != 'M')
    return false;
  header.data_offset = Get32(file_header + 10);
  uint8_t info[124] = {};
  if (stream.Read(info, 4) != 4)
    return false;
  header.header_size = Get32(info);
  if (header.header_size == 12) {
    if (stream.Read(info + 4, 8) != 8)
      return false;
    // The core header's sizes are unsigned 16-bit values: always bottom-up.
    header.width = static_cast<int32_t>(Get16(info + 4));
    header.height = static_cast<int32_t>(Get16(info + 6));
    header.bit_count = Get16(info + 10);
    header.headers_end = kFileHeaderSize + 12;
    return header.bit_count == 1 || header.bit_count == 4 || header.bit_count == 8 ||
           header.bit_count == 24;
  }
  if (header.header_size < kInfoHeaderSize || header.header_size > sizeof info)
    return false;
  const int64_t rest = header.header_size - 4;
  if (stream.Read(info + 4, rest) != rest)
    return false;
  header.width = static_cast<int32_t>(Get32(info + 4));
  header.height = static_cast<int32_t>(Get32(info + 8));
  header.bit_count = Get16(info + 14);
  header.compression = Get32(info + 16);
  header.colours_used = Get32(info + 32);
  if (header.header_size >= 52 || header.compression == 3 || header.compression == 6) {
    // Masks follow the 40-byte header (BI_BITFIELDS) or sit inside the V2..V5 headers.
    if (header.header_size == kInfoHeaderSize) {
      const int64_t count = header.compression == 6 ? 4 : 3;
      if (stream.Read(info + 40, count * 4) != count * 4)
        return false;
    }
    for (size_t i = 0; i < 4; ++i)
      header.masks[i] = Get32(info + 40 + 4 * i);
    if (header.header_size == kInfoHeaderSize && header.compression != 6)
      header.masks[3] = 0;
  }
  header.headers_end = kFileHeaderSize + header.header_size;
  if (header.header_size == kInfoHeaderSize && (header.compression == 3 || header.compression == 6))
    header.headers_end += header.compression == 6 ? 16 : 12;
  return true;
}

// Value of `pixel` under `mask`, scaled to 0..255; `fallback` when the mask is empty.
uint8_t MaskedChannel(uint32_t pixel, uint32_t mask, uint8_t fallback) {
  if (mask == 0)
    return fallback;
  int shift = 0;
  while (((mask >> shift) & 1) == 0)
    ++shift;
  const uint64_t max = mask >> shift;
  const uint64_t value = (pixel & mask) >> shift;
  return static_cast<uint8_t>((value * 255 + max / 2) / max);
}

// Bytes [from, to) of pixel `pixel`'s three BGR bytes, at `out`; nothing when the range is empty.
void PutCutPixel(const uint8_t* source, int64_t pixel, int64_t from, int64_t to, uint8_t* out) {
  if (from >= to)
    return;
  uint8_t bgr[3];
  PremultipliedBgraToBgr(source + pixel * 4, bgr, 1);
  std::memcpy(out, bgr + (from - pixel * 3), static_cast<size_t>(to - from));
}

// Puts bytes [from, to) of one BMP row of `width` pixels (BGR, then zeros up to the padded row
// size) at `out`, converted from the surface's BGRA row `source`. A block boundary can cut a
// row anywhere, even inside a pixel; such a pixel is converted aside and copied in part.
void PutRowBytes(const uint8_t* source, int32_t width, int64_t from, int64_t to, uint8_t* out) {
  const int64_t pixel_bytes = int64_t{width} * 3;
  const int64_t pixels_end = std::min(to, pixel_bytes);
  if (from < pixels_end) {
    const int64_t first = (from + 2) / 3;  // the first pixel wholly in the range
    const int64_t last = pixels_end / 3;   // one past the last pixel wholly in it
    PutCutPixel(source, from / 3, from, std::min(first * 3, pixels_end), out);
    if (first < last) {
      PremultipliedBgraToBgr(source + first * 4, out + (first * 3 - from),
                             static_cast<int32_t>(last - first));
    }
    if (last >= first)
      PutCutPixel(source, last, last * 3, pixels_end, out + (last * 3 - from));
  }
  const int64_t padding = std::max(from, pixel_bytes);
  if (padding < to)
    std::memset(out + (padding - from), 0, static_cast<size_t>(to - padding));
}

// Decodes run-length encoded pixels (RLE8 with 8 bits, RLE4 with 4) from the stream's position
// into `bitmap`, `width` x `height`, stored bottom-up as the format demands. Pixels the data
// skips (delta, end of line, end of bitmap) take palette colour 0. A run or delta past the row's
// or the picture's end, an index the palette lacks, or data that ends before the end-of-bitmap
// escape fail the load. The lines are kept in file order in a surface that grows with the lines
// reached, so data that fails early costs little whatever the header claims; they are turned
// over at the end.
bool DecodeRunLength(runtime::TStream& stream, uint32_t bits, int64_t width, int64_t height,
                     const std::vector<std::array<uint8_t, 4>>& palette, TBitmapSurface& bitmap) {
  TSurfaceBuilder builder;
  if (palette.empty() || !builder.Start(static_cast<int32_t>(width), static_cast<int32_t>(height)))
    return false;
  int64_t filled = 0;  // lines [0, filled) are reached and start as colour 0
  uint8_t* current = nullptr;
  int64_t x = 0;
  int64_t line = 0;  // counted from the bottom line, the file's first
  // The line's pixels, reaching (and filling) the lines up to it first; null past the picture.
  auto reach = [&](int64_t upto) -> bool {
    if (upto < filled)
      return true;
    uint8_t* rows =
        builder.Rows(static_cast<int32_t>(filled), static_cast<int32_t>(upto + 1 - filled));
    if (rows == nullptr)
      return false;
    for (int64_t i = 0; i < (upto + 1 - filled) * width; ++i)
      std::memcpy(rows + i * 4, palette[0].data(), 4);
    filled = upto + 1;
    return true;
  };
  auto put = [&](uint32_t index) {
    if (x >= width || line >= height || index >= palette.size())
      return false;
    if (current == nullptr) {
      if (!reach(line))
        return false;
      current = builder.Row(static_cast<int32_t>(line));  // growing may have moved the block
    }
    std::memcpy(current + x * 4, palette[index].data(), 4);
    ++x;
    return true;
  };
  // Reads come through a small buffer: the data is read byte by byte.
  std::array<uint8_t, 4096> buffer{};
  size_t have = 0;
  size_t next = 0;
  auto byte = [&](uint8_t& out) {
    if (next == have) {
      have = static_cast<size_t>(stream.Read(buffer.data(), buffer.size()));
      next = 0;
      if (have == 0)
        return false;
    }
    out = buffer[next++];
    return true;
  };
  for (;;) {
    uint8_t count = 0;
    uint8_t value = 0;
    if (!byte(count) || !byte(value))
      return false;  // no end-of-bitmap escape
    if (count > 0) {
      // A run: `count` pixels of one index (RLE4: the two nibbles in turn).
      for (uint32_t i = 0; i < count; ++i) {
        const uint32_t index = bits == 8 ? value : (i % 2 == 0 ? value >> 4 : value & 0x0F);
        if (!put(index))
          return false;
      }
    } else if (value == 0) {
      if (line >= height)
        return false;  // a line past the picture
      x = 0;           // end of line
      ++line;
      current = nullptr;
    } else if (value == 1) {
      break;  // end of bitmap
    } else if (value == 2) {
      uint8_t dx = 0;
      uint8_t dy = 0;
      if (!byte(dx) || !byte(dy))
        return false;
      x += dx;
      line += dy;
      if (dy > 0)
        current = nullptr;
      if (x > width || line > height || (line == height && x > 0))
        return false;  // moved past the picture
    } else {
      // Absolute: `value` indexes as they are, padded to a 16-bit boundary.
      const uint32_t bytes = bits == 8 ? value : (value + 1u) / 2;
      uint8_t data = 0;
      for (uint32_t i = 0; i < value; ++i) {
        if (bits == 8 || i % 2 == 0) {
          if (!byte(data))
            return false;
        }
        const uint32_t index = bits == 8 ? data : (i % 2 == 0 ? data >> 4 : data & 0x0F);
        if (!put(index))
          return false;
      }
      if (bytes % 2 != 0 && !byte(data))
        return false;
    }
  }
  // The lines the data never reached are colour 0 as well; then top row first.
  if (!reach(height - 1))
    return false;
  uint8_t* pixels = builder.Rows(0, static_cast<int32_t>(height));
  const auto pitch = static_cast<int64_t>(builder.Pitch());
  for (int64_t top = 0, bottom = height - 1; top < bottom; ++top, --bottom)
    std::swap_ranges(pixels + top * pitch, pixels + (top + 1) * pitch, pixels + bottom * pitch);
  return builder.Finish(bitmap);
}

}  // namespace

namespace {

bool IsValid(runtime::TStream& stream) {
  const int64_t position = stream.Position();
  TBmpHeader header;
  bool ok = false;
  try {
    ok = ReadHeader(stream, header) && header.width > 0 && header.height != 0;
  } catch (const runtime::EStreamError&) {
    ok = false;
  }
  stream.SetPosition(position);
  return ok;
}

TImageSizeF GetImageSize(const std::string& file_name) {
  try {
    runtime::TFileStream stream(file_name, runtime::TFileMode::OpenRead);
    TBmpHeader header;
    if (!ReadHeader(stream, header) || header.width <= 0 || header.height == 0)
      return {};
    const int64_t height = header.height < 0 ? -int64_t{header.height} : header.height;
    return {static_cast<float>(header.width), static_cast<float>(height)};
  } catch (const runtime::EStreamError&) {
    return {};
  }
}

bool Encode(runtime::TStream& stream, const TBitmapSurface& bitmap,
            const TBitmapCodecSaveParams* /*save_params*/) {
  const int32_t width = bitmap.Width();
  const int32_t height = bitmap.Height();
  const int64_t row_size = (static_cast<int64_t>(width) * 3 + 3) & ~int64_t{3};
  const int64_t image_size = row_size * height;
  if (image_size + kHeadersSize > std::numeric_limits<uint32_t>::max()) {
    return false;  // beyond what the 32-bit size fields of the format can say
  }
  uint8_t headers[kHeadersSize] = {};
  headers[0] = 'B';
  headers[1] = 'M';
  Put32(headers + 2, static_cast<uint32_t>(kHeadersSize + image_size));
  Put32(headers + 10, kHeadersSize);
  uint8_t* info = headers + kFileHeaderSize;
  Put32(info, kInfoHeaderSize);
  Put32(info + 4, static_cast<uint32_t>(width));
  Put32(info + 8, static_cast<uint32_t>(height));  // positive: bottom-up
  Put16(info + 12, 1);                             // planes
  Put16(info + 14, 24);                            // bits per pixel
  Put32(info + 16, 0);                             // BI_RGB
  Put32(info + 20, static_cast<uint32_t>(image_size));
  Put32(info + 24, 3780);  // 96 dpi in pixels per metre
  Put32(info + 28, 3780);

  // The file is written in blocks of kBlockBytes (the last one shorter), each at a multiple of
  // the block size from the start: a new file's pages then fill whole and in large runs, which
  // the file system takes at the cost of one plain write of the same bytes (writes of 54 + 90
  // rows cost it an eighth more, 64 KiB ones a quarter). A block stays in the processor's cache
  // between its conversion and the copy into the file. The blocks are converted on a helper
  // thread ahead of their writing (FillAhead), which hides the conversion behind the copies.
  const int64_t file_size = kHeadersSize + image_size;
  const int64_t blocks = (file_size + kBlockBytes - 1) / kBlockBytes;
  auto block_end = [&](int64_t block) { return std::min(file_size, (block + 1) * kBlockBytes); };
  const uint8_t* const pixels = bitmap.Bits();
  const int64_t pitch = bitmap.Pitch();
  auto fill = [&](int64_t block, uint8_t* out) {
    const int64_t start = block * kBlockBytes;
    const int64_t end = block_end(block);
    if (start < kHeadersSize) {
      std::memcpy(out, headers + start, static_cast<size_t>(std::min(end, kHeadersSize) - start));
    }
    // The file's rows run bottom-up. Taking the block's rows from its last to its first reads
    // the bitmap's rows upwards in memory, in the order the processor fetches ahead; rows
    // taken in file order would read it downwards, about a third slower once it is out of
    // the cache.
    const int64_t first_row = std::max<int64_t>(0, start - kHeadersSize) / row_size;
    const int64_t last_row = (end - kHeadersSize - 1) / row_size;
    for (int64_t row = last_row; row >= first_row; --row) {
      const int64_t row_start = kHeadersSize + row * row_size;
      const int64_t from = std::max(start, row_start);
      const int64_t to = std::min(end, row_start + row_size);
      PutRowBytes(pixels + (height - 1 - row) * pitch, width, from - row_start, to - row_start,
                  out + (from - start));
    }
  };
  auto write = [&](int64_t block, const uint8_t* data) {
    stream.WriteBuffer(data, block_end(block) - block * kBlockBytes);
  };
  FillAhead(blocks, std::min(kBlockBytes, file_size), fill, write);
  return true;
}

bool Decode(runtime::TStream& stream, TBitmapSurface& bitmap) {
  const int64_t start = stream.Position();
  TBmpHeader header;
  if (!ReadHeader(stream, header))
    return false;
  const bool run_length = (header.compression == 1 && header.bit_count == 8) ||
                          (header.compression == 2 && header.bit_count == 4);
  if (header.compression != 0 && header.compression != 3 && header.compression != 6 &&
      !run_length) {
    return false;  // JPEG or PNG inside a BMP, or RLE of another depth: not supported
  }
  if (run_length && header.height < 0)
    return false;  // run-length pictures are bottom-up only
  const bool core = header.header_size == 12;
  const bool bottom_up = header.height > 0;
  const int64_t width = header.width;
  const int64_t height = bottom_up ? header.height : -int64_t{header.height};
  if (width <= 0 || height <= 0)
    return false;
  CheckLoadPixels(width, height);
  const uint32_t bits = header.bit_count;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
    return false;
  const bool bit_fields = header.compression == 3 || header.compression == 6;
  if (bit_fields && bits != 16 && bits != 32)
    return false;
  std::array<uint32_t, 4> masks = header.masks;
  if (!bit_fields && bits == 16)
    masks = {0x7C00, 0x03E0, 0x001F, 0};
  if (!bit_fields && bits == 32) {
    // The fourth byte of a plain 32-bit pixel is unused (the imaging component on Windows
    // reads such files as opaque too); alpha comes only with bit-field masks.
    masks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0};
  }
  if (bit_fields && masks[0] == 0 && masks[1] == 0 && masks[2] == 0)
    return false;  // no colour at all: a broken header, not a black picture

  // The pixels start at the data offset, which lies after the headers (and masks); the palette
  // of the indexed depths fills the space between, as far as it goes.
  const int64_t data_offset = header.data_offset;
  if (data_offset < header.headers_end)
    return false;
  std::vector<std::array<uint8_t, 4>> palette;
  if (bits <= 8) {
    const size_t entry = core ? 3 : 4;
    uint32_t count = header.colours_used != 0 ? header.colours_used : (1u << bits);
    count = std::min<uint32_t>(count, 1u << bits);
    count = static_cast<uint32_t>(
        std::min<int64_t>(count, (data_offset - header.headers_end) / static_cast<int64_t>(entry)));
    std::vector<uint8_t> raw(size_t{count} * entry);
    stream.ReadBuffer(raw.data(), static_cast<int64_t>(raw.size()));
    palette.resize(count);
    for (size_t i = 0; i < count; ++i)
      palette[i] = {raw[i * entry], raw[i * entry + 1], raw[i * entry + 2], 255};
  }

  if (run_length) {
    if (stream.Seek(start + data_offset, runtime::TSeekOrigin::Beginning) != start + data_offset)
      return false;
    return DecodeRunLength(stream, bits, width, height, palette, bitmap);
  }

  // Uncompressed rows: every byte of them must be there before the picture is allocated.
  const int64_t row_size = ((width * bits + 31) / 32) * 4;
  if (row_size * height > stream.Size() - (start + data_offset))
    return false;
  if (stream.Seek(start + data_offset, runtime::TSeekOrigin::Beginning) != start + data_offset)
    return false;
  std::vector<uint8_t> row(static_cast<size_t>(row_size));
  bitmap.SetSize(static_cast<int32_t>(width), static_cast<int32_t>(height), TPixelFormat::BGRA);
  bool any_alpha = false;
  for (int64_t r = 0; r < height; ++r) {
    stream.ReadBuffer(row.data(), row_size);
    const int64_t y = bottom_up ? height - 1 - r : r;
    uint8_t* out = bitmap.GetScanline(static_cast<int32_t>(y));
    for (int64_t x = 0; x < width; ++x, out += 4) {
      if (bits <= 8) {
        const int64_t bit = x * bits;
        const uint32_t index =
            (row[static_cast<size_t>(bit / 8)] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
        if (index >= palette.size()) {
          bitmap.SetSize(0, 0);
          return false;  // a colour the palette does not have
        }
        std::memcpy(out, palette[index].data(), 4);
      } else if (bits == 24) {
        std::memcpy(out, &row[static_cast<size_t>(x * 3)], 3);
        out[3] = 255;
      } else {
        const uint32_t pixel = bits == 16 ? Get16(&row[static_cast<size_t>(x * 2)])
                                          : Get32(&row[static_cast<size_t>(x * 4)]);
        out[2] = MaskedChannel(pixel, masks[0], 0);
        out[1] = MaskedChannel(pixel, masks[1], 0);
        out[0] = MaskedChannel(pixel, masks[2], 0);
        out[3] = MaskedChannel(pixel, masks[3], 255);
        if (out[3] != 0)
          any_alpha = true;
      }
    }
  }
  if (bits == 16 || bits == 32) {
    // An alpha mask over alpha values that are all 0 is taken as no alpha (writers that fill in
    // the mask but not the values): such a picture is opaque. Otherwise the alpha is straight
    // and the surface wants it premultiplied.
    for (int64_t y = 0; y < height; ++y) {
      uint8_t* p = bitmap.GetScanline(static_cast<int32_t>(y));
      if (!any_alpha || masks[3] == 0) {
        for (int64_t x = 0; x < width; ++x)
          p[x * 4 + 3] = 255;
      } else {
        PremultiplyBgraInPlace(p, static_cast<int32_t>(width));
      }
    }
  }
  return true;
}

}  // namespace

const TStreamCodecFormat kBmpCodecFormat{"TBitmapCodecBMP", &GetImageSize, &IsValid, &Encode,
                                         &Decode};

}  // namespace imaging
