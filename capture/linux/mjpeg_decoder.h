#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace capture {

// Decodes camera JPEG frames into BGRA with libjpeg-turbo. A frame is accepted only when the
// library decoded it without an error or a warning: a truncated frame, damaged entropy data, a
// stray marker or a broken header each count as corrupt, since the library would otherwise fill
// the missing part with grey and call it a picture.
// One decoder per thread: it keeps the library's decompressor between frames.
class TMjpegDecoder {
 public:
  TMjpegDecoder();
  ~TMjpegDecoder();
  TMjpegDecoder(const TMjpegDecoder&) = delete;
  TMjpegDecoder& operator=(const TMjpegDecoder&) = delete;

  // Decodes the JPEG picture in data[0, size) into `height` rows of `pitch` bytes at `dest`.
  // False, with the rows in an unspecified state, when the data is corrupt or its picture is not
  // width x height pixels.
  bool Decode(const std::uint8_t* data, std::size_t size, std::int32_t width, std::int32_t height,
              std::uint8_t* dest, std::int32_t pitch);

 private:
  struct TState;
  std::unique_ptr<TState> state_;
};

}  // namespace capture
