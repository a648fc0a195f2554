#include "imaging/codecs/linux/bitmap_codec_png.h"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <vector>

#include "imaging/codecs/linux/pixel_conversion.h"
#include "imaging/codecs/surface_builder.h"

namespace imaging {

namespace {

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

// libpng reports errors by longjmp to the jmp_buf of the png struct; the stream callbacks
// report a failing stream the same way (png_error), so no C++ exception crosses libpng.
void WriteData(png_structp png, png_bytep data, size_t length) {
  auto* stream = static_cast<runtime::TStream*>(png_get_io_ptr(png));
  bool ok = false;
  try {
    ok = stream->Write(data, static_cast<int64_t>(length)) == static_cast<int64_t>(length);
  } catch (...) {
    ok = false;  // no C++ exception may cross libpng
  }
  if (!ok)
    png_error(png, "stream write failed");
}

void FlushData(png_structp /*png*/) {}

void ReadData(png_structp png, png_bytep data, size_t length) {
  auto* stream = static_cast<runtime::TStream*>(png_get_io_ptr(png));
  bool ok = false;
  try {
    ok = stream->Read(data, static_cast<int64_t>(length)) == static_cast<int64_t>(length);
  } catch (...) {
    ok = false;
  }
  if (!ok)
    png_error(png, "stream read failed");
}

void Silent(png_structp /*png*/, png_const_charp /*message*/) {}

void RaiseError(png_structp png, png_const_charp /*message*/) {
  png_longjmp(png, 1);
}

// The steps of one encode, kept free of C++ objects with destructors so the longjmp of a libpng
// error skips nothing that needs unwinding. `rows` holds the converted RGBA rows.
bool EncodeRows(png_structp png, png_infop info, runtime::TStream& stream, uint32_t width,
                uint32_t height, png_bytepp rows) {
  if (setjmp(png_jmpbuf(png)))
    return false;
  png_set_write_fn(png, &stream, WriteData, FlushData);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, 6);
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, info);
  return true;
}

struct TPngReadState {
  uint32_t width = 0;
  uint32_t height = 0;
};

bool ReadHeader(png_structp png, png_infop info, runtime::TStream& stream, TPngReadState& state) {
  if (setjmp(png_jmpbuf(png)))
    return false;
  png_set_read_fn(png, &stream, ReadData);
  png_read_info(png, info);
  state.width = png_get_image_width(png, info);
  state.height = png_get_image_height(png, info);
  return true;
}

// After SetTransforms, for a picture without interlacing: reads row after row straight into the
// builder, which grows with the rows that arrive.
bool ReadRowsAsTheyArrive(png_structp png, TSurfaceBuilder* builder) {
  if (setjmp(png_jmpbuf(png)))
    return false;
  for (int32_t y = 0; y < builder->Height(); ++y) {
    png_bytep row = builder->Row(y);
    if (row == nullptr)
      return false;
    png_read_row(png, row, nullptr);
  }
  png_read_end(png, nullptr);
  return true;
}

// After SetTransforms, for an interlaced picture: the rows of its seven passes, each as narrow
// as its pass, one after the other in `passes` as they arrive. The library writes a whole
// picture row each time (`line`, width x 4 bytes), the pass's pixels first.
bool ReadInterlacedPasses(png_structp png, uint32_t width, uint32_t height, uint8_t* line,
                          std::vector<uint8_t>* passes) {
  if (setjmp(png_jmpbuf(png)))
    return false;
  for (int pass = 0; pass < 7; ++pass) {
    const uint32_t columns = PNG_PASS_COLS(width, pass);
    const uint32_t rows = PNG_PASS_ROWS(height, pass);
    if (columns == 0 || rows == 0)
      continue;  // the library skips empty passes too
    for (uint32_t r = 0; r < rows; ++r) {
      png_read_row(png, line, nullptr);
      passes->insert(passes->end(), line, line + size_t{columns} * 4);
    }
  }
  png_read_end(png, nullptr);
  return true;
}

bool SetTransforms(png_structp png, png_infop info) {
  if (setjmp(png_jmpbuf(png)))
    return false;
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_set_filler(png, 0xff, PNG_FILLER_AFTER);
  // No interlace handling: interlaced pictures are read pass by pass (ReadInterlacedPasses).
  png_read_update_info(png, info);
  return png_get_rowbytes(png, info) == size_t{png_get_image_width(png, info)} * 4;
}

// Owns a read struct pair.
struct TPngReader {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, RaiseError, Silent);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  ~TPngReader() { png_destroy_read_struct(&png, &info, nullptr); }
};

}  // namespace

namespace {

bool IsValid(runtime::TStream& stream) {
  return StreamStartsWith(stream, kSignature, sizeof kSignature);
}

TImageSizeF GetImageSize(const std::string& file_name) {
  try {
    runtime::TFileStream stream(file_name, runtime::TFileMode::OpenRead);
    TPngReader reader;
    TPngReadState state;
    if (!reader.info || !ReadHeader(reader.png, reader.info, stream, state))
      return {};
    return {static_cast<float>(state.width), static_cast<float>(state.height)};
  } catch (const runtime::EStreamError&) {
    return {};
  }
}

bool Encode(runtime::TStream& stream, const TBitmapSurface& bitmap,
            const TBitmapCodecSaveParams* /*save_params*/) {
  const auto width = static_cast<uint32_t>(bitmap.Width());
  const auto height = static_cast<uint32_t>(bitmap.Height());
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * 4 * height);
  std::vector<png_bytep> rows(height);
  for (uint32_t y = 0; y < height; ++y) {
    rows[y] = pixels.data() + static_cast<size_t>(y) * width * 4;
    PremultipliedBgraToRgba(bitmap.GetScanline(static_cast<int32_t>(y)), rows[y],
                            static_cast<int32_t>(width));
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, RaiseError, Silent);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  const bool ok = info != nullptr && EncodeRows(png, info, stream, width, height, rows.data());
  png_destroy_write_struct(&png, &info);
  return ok;
}

bool Decode(runtime::TStream& stream, TBitmapSurface& bitmap) {
  if (!IsValid(stream))
    return false;
  TPngReader reader;
  TPngReadState state;
  if (!reader.info || !ReadHeader(reader.png, reader.info, stream, state))
    return false;
  if (state.width == 0 || state.height == 0)
    return false;
  CheckLoadPixels(state.width, state.height);
  const bool interlaced = png_get_interlace_type(reader.png, reader.info) != PNG_INTERLACE_NONE;
  if (!SetTransforms(reader.png, reader.info))
    return false;
  const auto width = static_cast<int32_t>(state.width);
  const auto height = static_cast<int32_t>(state.height);
  // Memory is taken as the compressed rows arrive, never for the whole claimed picture first.
  TSurfaceBuilder builder;
  if (!builder.Start(width, height))
    return false;
  if (interlaced) {
    std::vector<uint8_t> line(static_cast<size_t>(state.width) * 4);
    std::vector<uint8_t> passes;
    if (!ReadInterlacedPasses(reader.png, state.width, state.height, line.data(), &passes))
      return false;
    uint8_t* pixels = builder.Rows(0, height);
    if (pixels == nullptr)
      return false;
    const uint8_t* in = passes.data();
    for (int pass = 0; pass < 7; ++pass) {
      const uint32_t columns = PNG_PASS_COLS(state.width, pass);
      const uint32_t rows = PNG_PASS_ROWS(state.height, pass);
      if (columns == 0 || rows == 0)
        continue;
      for (uint32_t r = 0; r < rows; ++r) {
        const uint32_t y = PNG_PASS_START_ROW(pass) + (r << PNG_PASS_ROW_SHIFT(pass));
        uint8_t* out = pixels + y * builder.Pitch();
        for (uint32_t c = 0; c < columns; ++c, in += 4) {
          const uint32_t x = PNG_PASS_START_COL(pass) + (c << PNG_PASS_COL_SHIFT(pass));
          std::memcpy(out + size_t{x} * 4, in, 4);
        }
      }
    }
  } else if (!ReadRowsAsTheyArrive(reader.png, &builder)) {
    return false;
  }
  uint8_t* pixels = builder.Rows(0, height);
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* row = pixels + static_cast<size_t>(y) * builder.Pitch();
    RgbaToPremultipliedBgra(row, row, width);
  }
  return builder.Finish(bitmap);
}

}  // namespace

const TStreamCodecFormat kPngCodecFormat{"TBitmapCodecPNG", &GetImageSize, &IsValid, &Encode,
                                         &Decode};

}  // namespace imaging
