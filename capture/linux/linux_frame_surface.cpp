#include "capture/linux/linux_frame_surface.h"

#include <utility>

#include "capture/linux/sample_frame.h"

namespace capture {

void TLinuxFrameSurface::Offer(TGstSamplePtr sample) {
  if (closed_)
    return;
  presenter_ = std::this_thread::get_id();
  offered_ = std::move(sample);
}

void TLinuxFrameSurface::Close() {
  // The copy stays: a frame that was only checked is converted into it before its sample goes.
  if (!copy_valid_ && current_ != nullptr && copy_size_.X > 0) {
    TFrameSize size;
    copy_valid_ = ConvertInto(current_.get(), copy_size_, size);
  }
  closed_ = true;
  offered_.reset();
  current_.reset();
}

bool TLinuxFrameSurface::HasFrameSurface() {
  return offered_ || current_ || copy_size_.X > 0;
}

bool TLinuxFrameSurface::ConvertInto(GstSample* sample, TFrameSize target, TFrameSize& size) {
  const TSampleFrame frame(sample);
  const TRawFrame* raw = frame.Frame();
  if (raw == nullptr)
    return false;
  size = target == TFrameSize{} ? TFrameSize{raw->width, raw->height} : target;
  if (size.X <= 0 || size.Y <= 0 || size.X > TFrameConverter::kMaxDimension ||
      size.Y > TFrameConverter::kMaxDimension)
    return false;
  copy_.resize(static_cast<std::size_t>(size.X) * static_cast<std::size_t>(size.Y) * 4);
  return converter_.Convert(*raw, copy_.data(), size.X * 4, size.X, size.Y) ==
         TConversionResult::Converted;
}

bool TLinuxFrameSurface::LoadBufferToSystemMemory(TFrameSize target) {
  const bool fresh = offered_ && std::this_thread::get_id() == presenter_;
  GstSample* sample = fresh ? offered_.get() : current_.get();
  if (sample == nullptr)
    return false;
  if (fresh) {
    // An uncompressed frame at its own size is only checked here: the copy into the bitmap
    // converts it straight into the bitmap's rows (WriteFrame), and the copy is made from it
    // only when something locks it.
    const TSampleFrame frame(sample);
    const TRawFrame* raw = frame.Frame();
    if (raw != nullptr && raw->format != TFrameFormat::MJPEG &&
        (target == TFrameSize{} || target == TFrameSize{raw->width, raw->height})) {
      if (TFrameConverter::CheckUncompressed(*raw) != TConversionResult::Converted) {
        refused_.fetch_add(1);
        offered_.reset();
        return false;
      }
      copy_size_ = {raw->width, raw->height};
      copy_valid_ = false;
      current_ = std::move(offered_);
      return true;
    }
  }
  TFrameSize size;
  if (!ConvertInto(sample, target, size)) {
    // The copy may hold part of this frame now; the last good one is converted again when the
    // copy is next locked.
    copy_valid_ = false;
    if (fresh) {
      refused_.fetch_add(1);
      offered_.reset();
    }
    return false;
  }
  copy_size_ = size;
  copy_valid_ = true;
  if (fresh)
    current_ = std::move(offered_);
  return true;
}

bool TLinuxFrameSurface::GetSourceSize(TFrameSize& size) {
  if (copy_size_.X > 0) {
    size = copy_size_;
    return true;
  }
  const TSampleFrame frame(current_ ? current_.get() : offered_.get());
  if (frame.Frame() == nullptr)
    return false;
  size = {frame.Frame()->width, frame.Frame()->height};
  return true;
}

bool TLinuxFrameSurface::CanWriteFrame(TFrameSize size) {
  return !copy_valid_ && current_ != nullptr && size == copy_size_ && size.X > 0;
}

bool TLinuxFrameSurface::WriteFrame(std::uint8_t* rows, std::int32_t pitch, TFrameSize size) {
  if (!CanWriteFrame(size))
    return false;
  const TSampleFrame frame(current_.get());
  const TRawFrame* raw = frame.Frame();
  return raw != nullptr &&
         converter_.Convert(*raw, rows, pitch, size.X, size.Y) == TConversionResult::Converted;
}

bool TLinuxFrameSurface::LockSystemMemory(TLockedFrame& locked) {
  if (copy_size_.X <= 0)
    return false;
  if (!copy_valid_) {
    TFrameSize size;
    if (current_ == nullptr || !ConvertInto(current_.get(), copy_size_, size))
      return false;
    copy_valid_ = true;
  }
  locked = {copy_.data(), copy_size_.X * 4, copy_size_.X, copy_size_.Y, true};
  return true;
}

}  // namespace capture
