#include "capture/linux/sample_frame.h"

#include <gst/video/video.h>

namespace capture {

namespace {

std::optional<TFrameFormat> FormatOf(GstVideoFormat format) {
  switch (format) {
    case GST_VIDEO_FORMAT_YUY2:
      return TFrameFormat::YUY2;
    case GST_VIDEO_FORMAT_UYVY:
      return TFrameFormat::UYVY;
    case GST_VIDEO_FORMAT_I420:
      return TFrameFormat::I420;
    case GST_VIDEO_FORMAT_NV12:
      return TFrameFormat::NV12;
    case GST_VIDEO_FORMAT_BGRx:
      return TFrameFormat::BGRx;
    case GST_VIDEO_FORMAT_BGRA:
      return TFrameFormat::BGRA;
    case GST_VIDEO_FORMAT_RGB:
      return TFrameFormat::RGB;
    default:
      return std::nullopt;
  }
}

TYuvEncoding EncodingOf(const GstVideoColorimetry& colorimetry) {
  TYuvEncoding encoding;
  switch (colorimetry.matrix) {
    case GST_VIDEO_COLOR_MATRIX_BT709:
    case GST_VIDEO_COLOR_MATRIX_SMPTE240M:
      encoding.matrix = TYuvMatrix::BT709;
      break;
    case GST_VIDEO_COLOR_MATRIX_BT2020:
      encoding.matrix = TYuvMatrix::BT2020;
      break;
    default:
      encoding.matrix = TYuvMatrix::BT601;
      break;
  }
  encoding.full_range = colorimetry.range == GST_VIDEO_COLOR_RANGE_0_255;
  return encoding;
}

}  // namespace

std::optional<TRawFrame> TSampleFrame::DescribeCaps(const GstCaps* caps) {
  if (caps == nullptr || !gst_caps_is_fixed(caps))
    return std::nullopt;
  const GstStructure* structure = gst_caps_get_structure(caps, 0);
  TRawFrame frame;
  if (gst_structure_has_name(structure, "image/jpeg")) {
    gint width = 0;
    gint height = 0;
    if (!gst_structure_get_int(structure, "width", &width) ||
        !gst_structure_get_int(structure, "height", &height))
      return std::nullopt;
    frame.format = TFrameFormat::MJPEG;
    frame.width = width;
    frame.height = height;
    return frame;
  }
  GstVideoInfo info;
  if (!gst_video_info_from_caps(&info, caps))
    return std::nullopt;
  const std::optional<TFrameFormat> format = FormatOf(GST_VIDEO_INFO_FORMAT(&info));
  if (!format)
    return std::nullopt;
  frame.format = *format;
  frame.width = GST_VIDEO_INFO_WIDTH(&info);
  frame.height = GST_VIDEO_INFO_HEIGHT(&info);
  frame.encoding = EncodingOf(GST_VIDEO_INFO_COLORIMETRY(&info));
  for (guint i = 0; i < GST_VIDEO_INFO_N_PLANES(&info) && i < frame.planes.size(); ++i)
    frame.planes[i] = {GST_VIDEO_INFO_PLANE_OFFSET(&info, i),
                       GST_VIDEO_INFO_PLANE_STRIDE(&info, i)};
  return frame;
}

TSampleFrame::TSampleFrame(GstSample* sample) {
  if (sample == nullptr)
    return;
  buffer_ = gst_sample_get_buffer(sample);
  std::optional<TRawFrame> frame = DescribeCaps(gst_sample_get_caps(sample));
  if (buffer_ == nullptr || !frame)
    return;
  if (frame->format != TFrameFormat::MJPEG) {
    if (const GstVideoMeta* meta = gst_buffer_get_video_meta(buffer_)) {
      if (static_cast<std::int32_t>(meta->width) != frame->width ||
          static_cast<std::int32_t>(meta->height) != frame->height)
        return;
      for (guint i = 0; i < meta->n_planes && i < frame->planes.size(); ++i)
        frame->planes[i] = {meta->offset[i], meta->stride[i]};
    }
  }
  if (!gst_buffer_map(buffer_, &map_, GST_MAP_READ))
    return;
  mapped_ = true;
  frame->data = map_.data;
  frame->size = map_.size;
  frame_ = frame;
}

TSampleFrame::~TSampleFrame() {
  if (mapped_)
    gst_buffer_unmap(buffer_, &map_);
}

}  // namespace capture
