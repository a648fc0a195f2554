#include "capture/linux/frame_converter.h"

#include <libyuv/convert_argb.h>
#include <libyuv/planar_functions.h>
#include <libyuv/scale_argb.h>

#include <algorithm>
#include <cstddef>

#include "capture/grabber/move_reset_alpha.h"

namespace capture {

namespace {

struct TPlaneShape {
  std::int64_t row_bytes;
  std::int64_t rows;
};

// The planes a format has at a size, in the order of TRawFrame::planes.
int PlaneShapes(TFrameFormat format, std::int64_t width, std::int64_t height,
                TPlaneShape (&shapes)[3]) {
  const std::int64_t half_width = (width + 1) / 2;
  const std::int64_t half_height = (height + 1) / 2;
  switch (format) {
    case TFrameFormat::YUY2:
    case TFrameFormat::UYVY:
      shapes[0] = {half_width * 4, height};
      return 1;
    case TFrameFormat::I420:
      shapes[0] = {width, height};
      shapes[1] = {half_width, half_height};
      shapes[2] = {half_width, half_height};
      return 3;
    case TFrameFormat::NV12:
      shapes[0] = {width, height};
      shapes[1] = {half_width * 2, half_height};
      return 2;
    case TFrameFormat::BGRx:
    case TFrameFormat::BGRA:
      shapes[0] = {width * 4, height};
      return 1;
    case TFrameFormat::RGB:
      shapes[0] = {width * 3, height};
      return 1;
    case TFrameFormat::MJPEG:
      return 0;
  }
  return 0;
}

// Every plane's rows inside the frame's memory, each stride at least a row.
TConversionResult CheckLayout(const TRawFrame& frame) {
  TPlaneShape shapes[3];
  const int planes = PlaneShapes(frame.format, frame.width, frame.height, shapes);
  for (int i = 0; i < planes; ++i) {
    const TPlaneLayout& layout = frame.planes[static_cast<std::size_t>(i)];
    if (layout.stride < shapes[i].row_bytes)
      return TConversionResult::BadLayout;
    const auto end =
        static_cast<std::uint64_t>(layout.offset) +
        static_cast<std::uint64_t>(layout.stride) * static_cast<std::uint64_t>(shapes[i].rows - 1) +
        static_cast<std::uint64_t>(shapes[i].row_bytes);
    if (layout.offset > frame.size || end > frame.size)
      return TConversionResult::ShortBuffer;
  }
  return TConversionResult::Converted;
}

const libyuv::YuvConstants* Matrix(TYuvEncoding encoding) {
  switch (encoding.matrix) {
    case TYuvMatrix::BT709:
      return encoding.full_range ? &libyuv::kYuvF709Constants : &libyuv::kYuvH709Constants;
    case TYuvMatrix::BT2020:
      return encoding.full_range ? &libyuv::kYuvV2020Constants : &libyuv::kYuv2020Constants;
    case TYuvMatrix::BT601:
      break;
  }
  return encoding.full_range ? &libyuv::kYuvJPEGConstants : &libyuv::kYuvI601Constants;
}

TConversionResult Done(int libyuv_result) {
  return libyuv_result == 0 ? TConversionResult::Converted : TConversionResult::BadLayout;
}

}  // namespace

namespace {

TConversionResult CheckFrame(const TRawFrame& frame) {
  if (frame.width <= 0 || frame.height <= 0 || frame.width > TFrameConverter::kMaxDimension ||
      frame.height > TFrameConverter::kMaxDimension)
    return TConversionResult::BadLayout;
  if (frame.data == nullptr || frame.size == 0)
    return TConversionResult::ShortBuffer;
  return CheckLayout(frame);
}

}  // namespace

TConversionResult TFrameConverter::CheckUncompressed(const TRawFrame& frame) {
  if (frame.format == TFrameFormat::MJPEG)
    return TConversionResult::BadLayout;
  return CheckFrame(frame);
}

TConversionResult TFrameConverter::Convert(const TRawFrame& frame, std::uint8_t* dest,
                                           std::int32_t dest_pitch, std::int32_t dest_width,
                                           std::int32_t dest_height) {
  if (dest == nullptr || dest_width <= 0 || dest_height <= 0 || dest_width > kMaxDimension ||
      dest_height > kMaxDimension || dest_pitch < std::int64_t{dest_width} * 4)
    return TConversionResult::BadTarget;
  if (const TConversionResult checked = CheckFrame(frame); checked != TConversionResult::Converted)
    return checked;

  const bool scale = dest_width != frame.width || dest_height != frame.height;
  if (!scale)
    return ConvertNative(frame, dest, dest_pitch);

  // Scaled from the opaque picture at the frame's own size.
  const std::int32_t source_pitch = frame.width * 4;
  native_.resize(static_cast<std::size_t>(source_pitch) * static_cast<std::size_t>(frame.height));
  if (const TConversionResult native = ConvertNative(frame, native_.data(), source_pitch);
      native != TConversionResult::Converted)
    return native;
  if (libyuv::ARGBScale(native_.data(), source_pitch, frame.width, frame.height, dest, dest_pitch,
                        dest_width, dest_height, libyuv::kFilterBilinear) != 0)
    return TConversionResult::BadLayout;
  // The filter's rounding leaves opaque alpha a little below 255 in places.
  for (std::int32_t y = 0; y < dest_height; ++y) {
    std::uint8_t* row = dest + static_cast<std::ptrdiff_t>(y) * dest_pitch;
    for (std::int32_t x = 0; x < dest_width; ++x)
      row[static_cast<std::ptrdiff_t>(x) * 4 + 3] = 0xFF;
  }
  return TConversionResult::Converted;
}

TConversionResult TFrameConverter::ConvertNative(const TRawFrame& frame, std::uint8_t* dest,
                                                 std::int32_t pitch) {
  const std::int32_t w = frame.width;
  const std::int32_t h = frame.height;
  auto plane = [&frame](std::size_t i) { return frame.data + frame.planes[i].offset; };
  auto stride = [&frame](std::size_t i) { return frame.planes[i].stride; };
  const TYuvEncoding encoding = frame.encoding;
  const bool plain_601 = encoding.matrix == TYuvMatrix::BT601 && !encoding.full_range;

  switch (frame.format) {
    case TFrameFormat::YUY2:
    case TFrameFormat::UYVY: {
      const bool yuy2 = frame.format == TFrameFormat::YUY2;
      if (plain_601) {
        return Done(yuy2 ? libyuv::YUY2ToARGB(plane(0), stride(0), dest, pitch, w, h)
                         : libyuv::UYVYToARGB(plane(0), stride(0), dest, pitch, w, h));
      }
      // libyuv converts packed YUV by BT.601 only: other matrices go through 4:2:2 planes, a
      // strip of rows at a time, so that the planes stay small and in the cache.
      constexpr std::int32_t kStripRows = 16;
      const std::int32_t half = (w + 1) / 2;
      planar_.resize(static_cast<std::size_t>(w + 2 * half) * kStripRows);
      std::uint8_t* y = planar_.data();
      std::uint8_t* u = y + static_cast<std::ptrdiff_t>(w) * kStripRows;
      std::uint8_t* v = u + static_cast<std::ptrdiff_t>(half) * kStripRows;
      for (std::int32_t top = 0; top < h; top += kStripRows) {
        const std::int32_t rows = std::min(kStripRows, h - top);
        const std::uint8_t* packed = plane(0) + static_cast<std::ptrdiff_t>(top) * stride(0);
        const int split =
            yuy2 ? libyuv::YUY2ToI422(packed, stride(0), y, w, u, half, v, half, w, rows)
                 : libyuv::UYVYToI422(packed, stride(0), y, w, u, half, v, half, w, rows);
        if (split != 0 || libyuv::I422ToARGBMatrix(y, w, u, half, v, half,
                                                   dest + static_cast<std::ptrdiff_t>(top) * pitch,
                                                   pitch, Matrix(encoding), w, rows) != 0)
          return TConversionResult::BadLayout;
      }
      return TConversionResult::Converted;
    }
    case TFrameFormat::I420:
      return Done(libyuv::I420ToARGBMatrix(plane(0), stride(0), plane(1), stride(1), plane(2),
                                           stride(2), dest, pitch, Matrix(encoding), w, h));
    case TFrameFormat::NV12:
      return Done(libyuv::NV12ToARGBMatrix(plane(0), stride(0), plane(1), stride(1), dest, pitch,
                                           Matrix(encoding), w, h));
    case TFrameFormat::BGRx:
    case TFrameFormat::BGRA:
      // The fourth byte is padding (BGRx) or a camera's alpha: the picture is opaque.
      for (std::int32_t y = 0; y < h; ++y) {
        MoveResetAlpha(plane(0) + static_cast<std::ptrdiff_t>(y) * stride(0),
                       dest + static_cast<std::ptrdiff_t>(y) * pitch, w);
      }
      return TConversionResult::Converted;
    case TFrameFormat::RGB:
      return Done(libyuv::RAWToARGB(plane(0), stride(0), dest, pitch, w, h));
    case TFrameFormat::MJPEG:
      return jpeg_.Decode(frame.data, frame.size, w, h, dest, pitch) ? TConversionResult::Converted
                                                                     : TConversionResult::Corrupt;
  }
  return TConversionResult::BadLayout;
}

}  // namespace capture
