#pragma once

#include <gst/gst.h>

#include <optional>

#include "capture/linux/raw_frame.h"

namespace capture {

// One appsink sample as a TRawFrame: the format, size and colour encoding from the sample's caps,
// the plane layout from the buffer's video meta (the strides and offsets the camera chose) or
// else GStreamer's default layout for the caps, and the buffer mapped for reading while the
// object lives. The layout is taken as the camera gives it; the converter checks it.
// Lives on the thread that pulled the sample.
class TSampleFrame {
 public:
  // `sample` is borrowed and must outlive this object.
  explicit TSampleFrame(GstSample* sample);
  ~TSampleFrame();
  TSampleFrame(const TSampleFrame&) = delete;
  TSampleFrame& operator=(const TSampleFrame&) = delete;

  // The frame, or nullptr when the sample has no buffer or caps, its caps are not a format of
  // TFrameFormat, or the buffer cannot be mapped.
  const TRawFrame* Frame() const { return frame_ ? &*frame_ : nullptr; }

  // Format, size and colour encoding of caps (layout: GStreamer's default); nullopt for caps
  // that are not one fixed format of TFrameFormat.
  static std::optional<TRawFrame> DescribeCaps(const GstCaps* caps);

 private:
  GstBuffer* buffer_ = nullptr;  // not owned: the sample's
  GstMapInfo map_{};
  bool mapped_ = false;
  std::optional<TRawFrame> frame_;
};

}  // namespace capture
