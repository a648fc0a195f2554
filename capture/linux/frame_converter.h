#pragma once

#include <cstdint>
#include <vector>

#include "capture/linux/mjpeg_decoder.h"
#include "capture/linux/raw_frame.h"

namespace capture {

enum class TConversionResult {
  Converted,
  BadTarget,    // the destination size or pitch is unusable
  BadLayout,    // the frame's size or plane layout is impossible (a stride shorter than a row)
  ShortBuffer,  // the frame's memory is smaller than its caps and layout say
  Corrupt,      // the compressed data is damaged, truncated or of another size
};

// Converts one camera frame into BGRA (libyuv's "ARGB": bytes B, G, R, A) at a target size,
// scaling bilinearly when the target size differs from the frame's: YUV and RGB through libyuv
// (YUV by the frame's colour matrix and range), MJPEG through TMjpegDecoder. Every plane is
// checked against the frame's memory before anything is read, so a frame that is short, oddly
// laid out or corrupt is refused and never read past its end. A converted picture is opaque:
// every pixel's alpha is 255 (a BGRx frame's padding and a BGRA frame's alpha are replaced).
// On anything but Converted the destination rows hold no usable picture (a corrupt JPEG may have
// been partly decoded into them); callers keep the previous picture elsewhere.
// One converter per thread: it keeps scratch buffers and a JPEG decoder between frames.
class TFrameConverter {
 public:
  // Frames and targets above this many pixels in either direction are refused.
  static constexpr std::int32_t kMaxDimension = 16384;

  TConversionResult Convert(const TRawFrame& frame, std::uint8_t* dest, std::int32_t dest_pitch,
                            std::int32_t dest_width, std::int32_t dest_height);
  // What Convert would say of `frame` at its own size, without converting, for the frames whose
  // every fault shows before a pixel is written (all but MJPEG, whose damage shows only while it
  // is decoded): Converted then means that Convert will convert it. BadLayout for MJPEG.
  static TConversionResult CheckUncompressed(const TRawFrame& frame);

 private:
  // Converts at the frame's own size into rows of `pitch` bytes at `dest`.
  TConversionResult ConvertNative(const TRawFrame& frame, std::uint8_t* dest, std::int32_t pitch);

  std::vector<std::uint8_t> native_;  // BGRA at the frame's own size, before scaling
  std::vector<std::uint8_t> planar_;  // 4:2:2 planes of a strip of a packed YUV frame
  TMjpegDecoder jpeg_;
};

}  // namespace capture
