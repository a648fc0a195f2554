#include "capture/linux/mjpeg_decoder.h"

// clang-format off
#include <cstdio>
#include <jpeglib.h>
// clang-format on

#include <csetjmp>

namespace capture {

namespace {

// libjpeg ends every error in error_exit, which jumps back to the setjmp of the running decode;
// warnings only count up num_warnings. Nothing is printed.
struct TErrorManager {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
};

[[noreturn]] void ErrorExit(j_common_ptr info) {
  auto* errors = reinterpret_cast<TErrorManager*>(info->err);
  std::longjmp(errors->jump, 1);
}

void Silent(j_common_ptr /*info*/) {}

constexpr int kRowsPerRead = 16;

}  // namespace

struct TMjpegDecoder::TState {
  jpeg_decompress_struct info{};
  TErrorManager errors{};
};

TMjpegDecoder::TMjpegDecoder() : state_(std::make_unique<TState>()) {
  state_->info.err = jpeg_std_error(&state_->errors.pub);
  state_->errors.pub.error_exit = ErrorExit;
  state_->errors.pub.output_message = Silent;
  jpeg_create_decompress(&state_->info);
}

TMjpegDecoder::~TMjpegDecoder() {
  jpeg_destroy_decompress(&state_->info);
}

namespace {

// The whole decode in one frame free of C++ destructors, so that the jump of an error leaves
// nothing behind; the decompressor is reset for the next frame on every way out.
bool DecodeRows(jpeg_decompress_struct& info, TErrorManager& errors, const std::uint8_t* data,
                std::size_t size, std::int32_t width, std::int32_t height, std::uint8_t* dest,
                std::int32_t pitch) {
  if (setjmp(errors.jump)) {
    jpeg_abort_decompress(&info);
    return false;
  }
  errors.pub.num_warnings = 0;
  jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
  if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK ||
      info.image_width != static_cast<JDIMENSION>(width) ||
      info.image_height != static_cast<JDIMENSION>(height)) {
    jpeg_abort_decompress(&info);
    return false;
  }
  info.out_color_space = JCS_EXT_BGRA;
  // Chroma is upsampled by the merged (nearest) path, as camera frames are decoded elsewhere.
  info.do_fancy_upsampling = FALSE;
  jpeg_start_decompress(&info);
  JSAMPROW rows[kRowsPerRead];
  while (info.output_scanline < info.output_height) {
    const JDIMENSION first = info.output_scanline;
    JDIMENSION count = info.output_height - first;
    if (count > kRowsPerRead)
      count = kRowsPerRead;
    for (JDIMENSION i = 0; i < count; ++i)
      rows[i] = dest + static_cast<std::ptrdiff_t>(first + i) * pitch;
    if (jpeg_read_scanlines(&info, rows, count) == 0)
      break;
  }
  if (info.output_scanline < info.output_height) {
    jpeg_abort_decompress(&info);
    return false;
  }
  jpeg_finish_decompress(&info);
  return errors.pub.num_warnings == 0;
}

}  // namespace

bool TMjpegDecoder::Decode(const std::uint8_t* data, std::size_t size, std::int32_t width,
                           std::int32_t height, std::uint8_t* dest, std::int32_t pitch) {
  if (data == nullptr || size == 0 || width <= 0 || height <= 0 || pitch < std::int64_t{width} * 4)
    return false;
  return DecodeRows(state_->info, state_->errors, data, size, width, height, dest, pitch);
}

}  // namespace capture
