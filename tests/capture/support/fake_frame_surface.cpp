#include "capture/support/fake_frame_surface.h"

#include <cstddef>
#include <cstring>
#include <utility>

namespace capture_test {

using capture::TFrameSize;
using capture::TLockedFrame;

std::uint32_t PatternPixel(std::uint32_t frame, std::int32_t x, std::int32_t y) {
  const auto position = static_cast<std::uint32_t>(x * 16 + y);
  return 0x5A000000u | ((frame & 0xFFu) << 16) | (((frame >> 8) & 0xFFu) << 8) | (position & 0xFFu);
}

TFakeFrameSurface::TFakeFrameSurface(std::int32_t width, std::int32_t height)
    : frame_size_{width, height} {}

void TFakeFrameSurface::SetHasSurface(bool has_surface) {
  std::lock_guard<std::mutex> lock(mutex_);
  has_surface_ = has_surface;
}

void TFakeFrameSurface::SetFrameSize(std::int32_t width, std::int32_t height) {
  std::lock_guard<std::mutex> lock(mutex_);
  frame_size_ = {width, height};
}

void TFakeFrameSurface::SetFrameNumber(std::uint32_t frame) {
  std::lock_guard<std::mutex> lock(mutex_);
  frame_ = frame;
}

void TFakeFrameSurface::SetPitchPadding(std::int32_t pixels) {
  std::lock_guard<std::mutex> lock(mutex_);
  padding_ = pixels;
}

void TFakeFrameSurface::SetFailLoad(bool fail) {
  std::lock_guard<std::mutex> lock(mutex_);
  fail_load_ = fail;
}

void TFakeFrameSurface::SetFailDescribe(bool fail) {
  std::lock_guard<std::mutex> lock(mutex_);
  fail_describe_ = fail;
}

void TFakeFrameSurface::SetFailLock(bool fail) {
  std::lock_guard<std::mutex> lock(mutex_);
  fail_lock_ = fail;
}

void TFakeFrameSurface::SetShortCopy(bool short_copy) {
  std::lock_guard<std::mutex> lock(mutex_);
  short_copy_ = short_copy;
}

void TFakeFrameSurface::SetOpaqueCopy(bool opaque) {
  std::lock_guard<std::mutex> lock(mutex_);
  opaque_copy_ = opaque;
}

void TFakeFrameSurface::SetOnLoad(std::function<void()> on_load) {
  std::lock_guard<std::mutex> lock(mutex_);
  on_load_ = std::move(on_load);
}

int TFakeFrameSurface::Loads() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return loads_;
}

std::vector<TFrameSize> TFakeFrameSurface::LoadTargets() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return load_targets_;
}

int TFakeFrameSurface::Locks() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return locks_;
}

int TFakeFrameSurface::Unlocks() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return unlocks_;
}

int TFakeFrameSurface::DirectWrites() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return direct_writes_;
}

void TFakeFrameSurface::SetDirectWrite(bool direct, bool fail) {
  std::lock_guard<std::mutex> lock(mutex_);
  direct_write_ = direct;
  fail_direct_write_ = fail;
}

bool TFakeFrameSurface::CanWriteFrame(TFrameSize size) {
  std::lock_guard<std::mutex> lock(mutex_);
  return direct_write_ && has_target_ && size == target_size_;
}

bool TFakeFrameSurface::WriteFrame(std::uint8_t* rows, std::int32_t pitch, TFrameSize size) {
  std::lock_guard<std::mutex> lock(mutex_);
  ++direct_writes_;
  if (fail_direct_write_ || !has_target_ || size != target_size_)
    return false;
  for (std::int32_t y = 0; y < size.Y; ++y) {
    for (std::int32_t x = 0; x < size.X; ++x) {
      const std::uint32_t pixel =
          copy_[static_cast<std::size_t>(y) * static_cast<std::size_t>(copy_pitch_pixels_) +
                static_cast<std::size_t>(x)] |
          0xFF000000u;
      std::memcpy(
          rows + static_cast<std::ptrdiff_t>(y) * pitch + static_cast<std::ptrdiff_t>(x) * 4,
          &pixel, sizeof pixel);
    }
  }
  return true;
}

std::uint32_t TFakeFrameSurface::CopiedFrame() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return copied_frame_;
}

bool TFakeFrameSurface::HasFrameSurface() {
  std::lock_guard<std::mutex> lock(mutex_);
  return has_surface_;
}

bool TFakeFrameSurface::LoadBufferToSystemMemory(TFrameSize target) {
  std::function<void()> on_load;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    on_load = on_load_;
  }
  if (on_load)
    on_load();
  std::lock_guard<std::mutex> lock(mutex_);
  ++loads_;
  load_targets_.push_back(target);
  if (!has_surface_ || fail_load_) {
    has_target_ = false;
    copy_.clear();
    return false;
  }
  const TFrameSize size = target == TFrameSize{} ? frame_size_ : target;
  has_target_ = true;
  target_size_ = size;
  copy_pitch_pixels_ = size.X + padding_;
  copy_.assign(static_cast<std::size_t>(copy_pitch_pixels_) * static_cast<std::size_t>(size.Y),
               kPaddingPixel);
  for (std::int32_t y = 0; y < size.Y; ++y) {
    for (std::int32_t x = 0; x < size.X; ++x) {
      // Nearest sample of the frame at this target position.
      const std::int32_t sx =
          static_cast<std::int32_t>(static_cast<std::int64_t>(x) * frame_size_.X / size.X);
      const std::int32_t sy =
          static_cast<std::int32_t>(static_cast<std::int64_t>(y) * frame_size_.Y / size.Y);
      copy_[static_cast<std::size_t>(y) * static_cast<std::size_t>(copy_pitch_pixels_) +
            static_cast<std::size_t>(x)] =
          PatternPixel(frame_, sx, sy) | (opaque_copy_ ? 0xFF000000u : 0u);
    }
  }
  copied_frame_ = frame_;
  return true;
}

bool TFakeFrameSurface::GetSourceSize(TFrameSize& size) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (fail_describe_)
    return false;
  size = has_target_ ? target_size_ : frame_size_;
  return true;
}

bool TFakeFrameSurface::LockSystemMemory(TLockedFrame& locked) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (fail_lock_ || !has_target_)
    return false;
  ++locks_;
  locked.Data = reinterpret_cast<const std::uint8_t*>(copy_.data());
  locked.Pitch = copy_pitch_pixels_ * 4;
  locked.Width = target_size_.X;
  locked.Height = short_copy_ ? target_size_.Y - 1 : target_size_.Y;
  locked.Opaque = opaque_copy_;
  return true;
}

void TFakeFrameSurface::UnlockSystemMemory() {
  std::lock_guard<std::mutex> lock(mutex_);
  ++unlocks_;
}

}  // namespace capture_test
