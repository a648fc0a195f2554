#include "imaging/codecs/linux/bitmap_codec_jpeg.h"

// clang-format off
#include <cstdio>
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include <algorithm>
#include <csetjmp>
#include <vector>

#include "imaging/codecs/linux/pixel_conversion.h"
#include "imaging/codecs/surface_builder.h"

namespace imaging {

namespace {

constexpr uint8_t kSignature[3] = {0xFF, 0xD8, 0xFF};
constexpr size_t kBufferSize = size_t{64} * 1024;

// libjpeg errors end in error_exit, which jumps back to the setjmp of the running step; the
// stream managers raise such an error when the stream fails. No C++ exception crosses libjpeg.
struct TErrorManager {
  jpeg_error_mgr pub;
  jmp_buf jump;
};

void ErrorExit(j_common_ptr info) {
  auto* errors = reinterpret_cast<TErrorManager*>(info->err);
  longjmp(errors->jump, 1);
}

void Silent(j_common_ptr /*info*/) {}

// Warnings that mean the library would make up pixels (from damaged or missing entropy data)
// end the decode as errors do: such a picture is a failed load, not a picture.
void EmitMessage(j_common_ptr info, int level) {
  if (level >= 0)
    return;  // trace messages
  switch (info->err->msg_code) {
    case JWRN_ARITH_BAD_CODE:
    case JWRN_BOGUS_PROGRESSION:
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_JPEG_EOF:
    case JWRN_MUST_RESYNC:
    case JWRN_NOT_SEQUENTIAL:
      ErrorExit(info);
      break;
    default:
      ++info->err->num_warnings;  // harmless ones (extraneous bytes, unknown JFIF version, ...)
  }
}

// The library's error manager with our exit (a jump back) and no messages.
jpeg_error_mgr* QuietErrors(TErrorManager& errors) {
  jpeg_std_error(&errors.pub);
  errors.pub.error_exit = ErrorExit;
  errors.pub.emit_message = EmitMessage;
  errors.pub.output_message = Silent;
  return &errors.pub;
}

struct TDestination {
  jpeg_destination_mgr pub;
  runtime::TStream* stream;
  JOCTET* buffer;
};

bool WriteOut(runtime::TStream* stream, const JOCTET* data, size_t length) {
  try {
    return stream->Write(data, static_cast<int64_t>(length)) == static_cast<int64_t>(length);
  } catch (...) {
    return false;
  }
}

void InitDestination(j_compress_ptr info) {
  auto* dest = reinterpret_cast<TDestination*>(info->dest);
  dest->pub.next_output_byte = dest->buffer;
  dest->pub.free_in_buffer = kBufferSize;
}

boolean EmptyOutputBuffer(j_compress_ptr info) {
  auto* dest = reinterpret_cast<TDestination*>(info->dest);
  if (!WriteOut(dest->stream, dest->buffer, kBufferSize)) {
    info->err->msg_code = JERR_FILE_WRITE;
    info->err->error_exit(reinterpret_cast<j_common_ptr>(info));
  }
  dest->pub.next_output_byte = dest->buffer;
  dest->pub.free_in_buffer = kBufferSize;
  return TRUE;
}

void TermDestination(j_compress_ptr info) {
  auto* dest = reinterpret_cast<TDestination*>(info->dest);
  const size_t length = kBufferSize - dest->pub.free_in_buffer;
  if (length > 0 && !WriteOut(dest->stream, dest->buffer, length)) {
    info->err->msg_code = JERR_FILE_WRITE;
    info->err->error_exit(reinterpret_cast<j_common_ptr>(info));
  }
}

struct TSource {
  jpeg_source_mgr pub;
  runtime::TStream* stream;
  JOCTET* buffer;
};

void InitSource(j_decompress_ptr /*info*/) {}

boolean FillInputBuffer(j_decompress_ptr info) {
  auto* src = reinterpret_cast<TSource*>(info->src);
  int64_t got = 0;
  try {
    got = src->stream->Read(src->buffer, kBufferSize);
  } catch (...) {
    got = 0;
  }
  if (got <= 0) {
    // The file ends before the picture does: a truncated file fails to load (the library's own
    // source would hand over a made-up end marker instead).
    info->err->msg_code = JERR_INPUT_EOF;
    info->err->error_exit(reinterpret_cast<j_common_ptr>(info));
  }
  src->pub.next_input_byte = src->buffer;
  src->pub.bytes_in_buffer = static_cast<size_t>(got);
  return TRUE;
}

void SkipInputData(j_decompress_ptr info, long count) {
  auto* src = reinterpret_cast<TSource*>(info->src);
  while (count > static_cast<long>(src->pub.bytes_in_buffer)) {
    count -= static_cast<long>(src->pub.bytes_in_buffer);
    FillInputBuffer(info);
  }
  src->pub.next_input_byte += count;
  src->pub.bytes_in_buffer -= static_cast<size_t>(count);
}

void TermSource(j_decompress_ptr /*info*/) {}

// A source reading `stream` through `buffer` (kBufferSize bytes).
TSource MakeSource(runtime::TStream& stream, JOCTET* buffer) {
  TSource src{{}, &stream, buffer};
  src.pub = {nullptr,   0, InitSource, FillInputBuffer, SkipInputData, jpeg_resync_to_restart,
             TermSource};
  return src;
}

// The whole compression in one frame free of C++ destructors (see TErrorManager).
bool CompressRows(jpeg_compress_struct& info, TErrorManager& errors, TDestination& dest,
                  uint32_t width, uint32_t height, int quality, JSAMPROW* rows) {
  if (setjmp(errors.jump)) {
    jpeg_destroy_compress(&info);
    return false;
  }
  jpeg_create_compress(&info);
  info.dest = &dest.pub;
  info.image_width = width;
  info.image_height = height;
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  if (quality > 0)
    jpeg_set_quality(&info, std::clamp(quality, 1, 100), TRUE);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    jpeg_write_scanlines(&info, rows + info.next_scanline, info.image_height - info.next_scanline);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return true;
}

bool ReadHeader(jpeg_decompress_struct& info, TErrorManager& errors, TSource& src) {
  if (setjmp(errors.jump)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  info.src = &src.pub;
  return jpeg_read_header(&info, TRUE) == JPEG_HEADER_OK;
}

// After ReadHeader: decodes row by row to RGB (grey converted) or CMYK, each row into `line` and
// from there as premultiplied BGRA into the builder, which grows with the rows that arrive.
bool DecompressRows(jpeg_decompress_struct& info, TErrorManager& errors, TSurfaceBuilder* builder,
                    uint8_t* line) {
  if (setjmp(errors.jump)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
  info.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
  jpeg_start_decompress(&info);
  while (info.output_scanline < info.output_height) {
    uint8_t* out = builder->Row(static_cast<int32_t>(info.output_scanline));
    if (out == nullptr) {
      jpeg_destroy_decompress(&info);
      return false;
    }
    JSAMPROW row = line;
    jpeg_read_scanlines(&info, &row, 1);
    const uint8_t* in = line;
    for (uint32_t x = 0; x < info.output_width; ++x, out += 4) {
      if (cmyk) {
        // Adobe writes inverted CMYK; libjpeg hands it over as stored.
        out[0] = static_cast<uint8_t>(in[2] * in[3] / 255);
        out[1] = static_cast<uint8_t>(in[1] * in[3] / 255);
        out[2] = static_cast<uint8_t>(in[0] * in[3] / 255);
        in += 4;
      } else {
        out[0] = in[2];
        out[1] = in[1];
        out[2] = in[0];
        in += 3;
      }
      out[3] = 255;
    }
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}

}  // namespace

namespace {

bool IsValid(runtime::TStream& stream) {
  return StreamStartsWith(stream, kSignature, sizeof kSignature);
}

TImageSizeF GetImageSize(const std::string& file_name) {
  try {
    runtime::TFileStream stream(file_name, runtime::TFileMode::OpenRead);
    std::vector<JOCTET> buffer(kBufferSize);
    jpeg_decompress_struct info{};
    TErrorManager errors{};
    info.err = QuietErrors(errors);
    TSource src = MakeSource(stream, buffer.data());
    if (!ReadHeader(info, errors, src))
      return {};
    const TImageSizeF size{static_cast<float>(info.image_width),
                           static_cast<float>(info.image_height)};
    jpeg_destroy_decompress(&info);
    return size;
  } catch (const runtime::EStreamError&) {
    return {};
  }
}

bool Encode(runtime::TStream& stream, const TBitmapSurface& bitmap,
            const TBitmapCodecSaveParams* save_params) {
  const auto width = static_cast<uint32_t>(bitmap.Width());
  const auto height = static_cast<uint32_t>(bitmap.Height());
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * 3 * height);
  std::vector<JSAMPROW> rows(height);
  for (uint32_t y = 0; y < height; ++y) {
    rows[y] = pixels.data() + static_cast<size_t>(y) * width * 3;
    PremultipliedBgraToRgb(bitmap.GetScanline(static_cast<int32_t>(y)), rows[y],
                           static_cast<int32_t>(width));
  }
  std::vector<JOCTET> buffer(kBufferSize);
  jpeg_compress_struct info{};
  TErrorManager errors{};
  info.err = QuietErrors(errors);
  TDestination dest{{}, &stream, buffer.data()};
  dest.pub.init_destination = InitDestination;
  dest.pub.empty_output_buffer = EmptyOutputBuffer;
  dest.pub.term_destination = TermDestination;
  const int quality = save_params != nullptr ? std::max(1, save_params->Quality) : 0;
  return CompressRows(info, errors, dest, width, height, quality, rows.data());
}

bool Decode(runtime::TStream& stream, TBitmapSurface& bitmap) {
  if (!IsValid(stream))
    return false;
  std::vector<JOCTET> buffer(kBufferSize);
  jpeg_decompress_struct info{};
  TErrorManager errors{};
  info.err = QuietErrors(errors);
  TSource src = MakeSource(stream, buffer.data());
  if (!ReadHeader(info, errors, src))
    return false;
  const uint32_t width = info.image_width;
  const uint32_t height = info.image_height;
  if (info.arith_code == 0 && width > 0 && height > 0 &&
      static_cast<int64_t>(width) * height > kMaxLoadPixels) {
    jpeg_destroy_decompress(&info);
    CheckLoadPixels(width, height);
  }
  TSurfaceBuilder builder;
  // Arithmetic-coded files are refused: the library pads missing arithmetic-coded data with
  // zeros without a word, so a cut-off file would load as a whole one, with made-up pixels.
  if (info.arith_code || width == 0 || height == 0 ||
      static_cast<int64_t>(width) * height > kMaxLoadPixels ||
      !builder.Start(static_cast<int32_t>(width), static_cast<int32_t>(height))) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  std::vector<uint8_t> line(static_cast<size_t>(width) * 4);
  if (!DecompressRows(info, errors, &builder, line.data()))
    return false;
  return builder.Finish(bitmap);
}

}  // namespace

const TStreamCodecFormat kJpegCodecFormat{"TBitmapCodecJPEG", &GetImageSize, &IsValid, &Encode,
                                          &Decode};

}  // namespace imaging
