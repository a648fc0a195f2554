#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace capture {

// The frame formats a camera may deliver without any GStreamer converter in between, by their
// GStreamer names. RGB is R, G, B in memory; BGRx and BGRA are B, G, R, x/A.
enum class TFrameFormat { YUY2, UYVY, I420, NV12, BGRx, BGRA, RGB, MJPEG };

// How a YUV format encodes colour; ignored for the RGB formats and MJPEG (whose own header says).
enum class TYuvMatrix { BT601, BT709, BT2020 };
struct TYuvEncoding {
  TYuvMatrix matrix = TYuvMatrix::BT601;
  bool full_range = false;
};

// Where a plane lies in the frame's memory: its first byte and the distance between rows.
struct TPlaneLayout {
  std::size_t offset = 0;
  std::int32_t stride = 0;
};

// One frame as a camera delivered it: a view of memory the caller keeps alive, described by its
// caps (format, size, colour encoding) and its plane layout (raw formats: one plane for the
// packed formats, Y U V for I420, Y UV for NV12; MJPEG has none). Nothing here is trusted:
// the converter checks every plane against `size`.
struct TRawFrame {
  TFrameFormat format = TFrameFormat::BGRx;
  std::int32_t width = 0;
  std::int32_t height = 0;
  TYuvEncoding encoding;
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
  std::array<TPlaneLayout, 3> planes{};
};

}  // namespace capture
