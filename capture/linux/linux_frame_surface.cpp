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
  closed_ = true;
  offered_.reset();
  current_.reset();
}

bool TLinuxFrameSurface::HasFrameSurface() {
  return offered_ || current_ || copy_size_.X > 0;
}

bool TLinuxFrameSurface::LoadBufferToSystemMemory(TFrameSize target) {
  const bool fresh = offered_ && std::this_thread::get_id() == presenter_;
  GstSample* sample = fresh ? offered_.get() : current_.get();
  if (sample == nullptr)
    return false;
  const TSampleFrame frame(sample);
  const TRawFrame* raw = frame.Frame();
  const TFrameSize size = target == TFrameSize{} || raw == nullptr
                              ? TFrameSize{raw ? raw->width : 0, raw ? raw->height : 0}
                              : target;
  TConversionResult result = TConversionResult::BadLayout;
  if (raw != nullptr && size.X > 0 && size.Y > 0 && size.X <= TFrameConverter::kMaxDimension &&
      size.Y <= TFrameConverter::kMaxDimension) {
    spare_.resize(static_cast<std::size_t>(size.X) * static_cast<std::size_t>(size.Y) * 4);
    result = converter_.Convert(*raw, spare_.data(), size.X * 4, size.X, size.Y);
  }
  if (result != TConversionResult::Converted) {
    if (fresh) {
      refused_.fetch_add(1);
      offered_.reset();
    }
    return false;
  }
  std::swap(copy_, spare_);
  copy_size_ = size;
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

bool TLinuxFrameSurface::LockSystemMemory(TLockedFrame& locked) {
  if (copy_size_.X <= 0)
    return false;
  locked = {copy_.data(), copy_size_.X * 4, copy_size_.X, copy_size_.Y};
  return true;
}

}  // namespace capture
