#include "capture/windows/virtual_camera/pattern_writer.h"

#include <cstring>

namespace capture::virtual_camera {

namespace {

// One row of picture row y in the buffer layout of `format`.
void WriteRow(const TVirtualCameraFormat& format, std::uint32_t frame, int y, std::uint8_t* row) {
  if (format.subtype == TPatternFormat::RGB32) {
    for (int x = 0; x < format.width; ++x) {
      const TRgb c = PatternRgb(format.width, format.height, frame, x, y);
      row[0] = c.b;
      row[1] = c.g;
      row[2] = c.r;
      row[3] = 0;
      row += 4;
    }
    return;
  }
  for (int x = 0; x < format.width; x += 2) {
    const TYuv c = YuvFromRgb(PatternRgb(format.width, format.height, frame, x, y));
    row[0] = c.y;
    row[1] = c.u;
    row[2] = c.y;
    row[3] = c.v;
    row += 4;
  }
}

// The luma plane, then the chroma plane (U and V of each 2x2 block, rows of blocks top-down).
// Rows within one band of the pattern are equal: one row per band is made, the rest copied.
void WriteNv12(const TVirtualCameraFormat& format, std::uint32_t frame, std::uint8_t* buffer) {
  const auto width = static_cast<std::size_t>(format.width);
  std::uint8_t* luma = buffer;
  std::uint8_t* chroma = buffer + width * static_cast<std::size_t>(format.height);
  int previous_band = -1;
  for (int y = 0; y < format.height; y += 2) {
    std::uint8_t* luma_row = luma + static_cast<std::size_t>(y) * width;
    std::uint8_t* chroma_row = chroma + static_cast<std::size_t>(y / 2) * width;
    const int band = PatternBand(format.height, y);
    if (band == previous_band) {
      std::memcpy(luma_row, luma_row - 2 * width, width);
      std::memcpy(chroma_row, chroma_row - width, width);
    } else {
      for (int x = 0; x < format.width; x += 2) {
        const TYuv c = YuvFromRgb(PatternRgb(format.width, format.height, frame, x, y));
        luma_row[x] = luma_row[x + 1] = c.y;
        chroma_row[x] = c.u;
        chroma_row[x + 1] = c.v;
      }
      previous_band = band;
    }
    std::memcpy(luma_row + width, luma_row, width);  // row y + 1: the same colours
  }
}

}  // namespace

void WritePatternFrame(const TVirtualCameraFormat& format, std::uint32_t frame,
                       std::uint8_t* buffer) {
  if (format.IsAudio()) {
    const std::uint64_t first = std::uint64_t{frame} * format.SamplesPerBuffer();
    for (int i = 0; i < format.SamplesPerBuffer(); ++i) {
      for (int c = 0; c < format.channels; ++c) {
        const auto sample = static_cast<std::uint16_t>(AudioSample(first + i, c));
        *buffer++ = static_cast<std::uint8_t>(sample & 0xFF);
        *buffer++ = static_cast<std::uint8_t>(sample >> 8);
      }
    }
    return;
  }
  if (format.subtype == TPatternFormat::NV12) {
    WriteNv12(format, frame, buffer);
    return;
  }
  // Rows within one band of the pattern are equal: write one row per band, copy the rest.
  const int stride = format.Stride();
  const std::uint8_t* previous = nullptr;
  int previous_band = -1;
  for (int y = 0; y < format.height; ++y) {
    const int band = PatternBand(format.height, y);
    const int buffer_row = format.subtype == TPatternFormat::RGB32 ? format.height - 1 - y : y;
    std::uint8_t* row = buffer + static_cast<std::ptrdiff_t>(buffer_row) * stride;
    if (band == previous_band) {
      std::memcpy(row, previous, static_cast<std::size_t>(stride));
    } else {
      WriteRow(format, frame, y, row);
      previous = row;
      previous_band = band;
    }
  }
}

}  // namespace capture::virtual_camera
