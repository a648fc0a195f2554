#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "capture/grabber/frame_surface.h"

namespace capture_test {

// Pixel (x, y) of frame `frame` of the fake cameras' pattern as the BGRA word 0xAARRGGBB: red
// and green the frame number (low and high byte), blue 16 x + y (modulo 256), alpha 0x5A so
// that a copy shows whether alpha was reset. Every pixel shows the frame number.
std::uint32_t PatternPixel(std::uint32_t frame, std::int32_t x, std::int32_t y);

// The platform part of a grabber in memory: a frame surface showing the pattern of the current
// frame number, read back at a target size by nearest sampling into a system-memory copy whose
// rows may carry padding. Faults can be switched on, and every call is counted.
// Any thread: its own mutex guards everything (besides the grabber's surface lock).
class TFakeFrameSurface : public capture::IFrameSurface {
 public:
  TFakeFrameSurface(std::int32_t width, std::int32_t height);

  // ---- what the test sets ----
  void SetHasSurface(bool has_surface);
  void SetFrameSize(std::int32_t width, std::int32_t height);
  void SetFrameNumber(std::uint32_t frame);
  // Extra pixels at the end of every row of the copy, filled with kPaddingPixel.
  void SetPitchPadding(std::int32_t pixels);
  void SetFailLoad(bool fail);
  void SetFailDescribe(bool fail);
  void SetFailLock(bool fail);
  // The locked copy claims one row less than it was read back with (a platform whose copy does
  // not match the size it describes).
  void SetShortCopy(bool short_copy);
  // The copy is read back opaque (alpha 0xFF, as a conversion that makes it so) and says so
  // when locked (TLockedFrame::Opaque).
  void SetOpaqueCopy(bool opaque);
  // The platform writes the copy's picture straight into the caller's rows (CanWriteFrame /
  // WriteFrame) at the copy's size; `fail` makes the write fail after that was offered.
  void SetDirectWrite(bool direct, bool fail = false);
  // Runs at the start of every read-back, on the reading thread, before anything is read (e.g.
  // a handshake that holds a presenting thread inside its read-back).
  void SetOnLoad(std::function<void()> on_load);

  static constexpr std::uint32_t kPaddingPixel = 0x00C0FFEEu;

  // ---- what the test observes ----
  int Loads() const;
  std::vector<capture::TFrameSize> LoadTargets() const;
  int Locks() const;
  int Unlocks() const;
  int DirectWrites() const;
  // The frame number the copy was read back from.
  std::uint32_t CopiedFrame() const;

  // ---- capture::IFrameSurface ----
  bool HasFrameSurface() override;
  bool LoadBufferToSystemMemory(capture::TFrameSize target) override;
  bool GetSourceSize(capture::TFrameSize& size) override;
  bool LockSystemMemory(capture::TLockedFrame& locked) override;
  void UnlockSystemMemory() override;
  bool CanWriteFrame(capture::TFrameSize size) override;
  bool WriteFrame(std::uint8_t* rows, std::int32_t pitch, capture::TFrameSize size) override;

 private:
  mutable std::mutex mutex_;
  bool has_surface_ = true;
  capture::TFrameSize frame_size_;
  std::uint32_t frame_ = 0;
  std::int32_t padding_ = 0;
  bool fail_load_ = false;
  bool fail_describe_ = false;
  bool fail_lock_ = false;
  bool short_copy_ = false;
  bool opaque_copy_ = false;
  bool direct_write_ = false;
  bool fail_direct_write_ = false;
  std::function<void()> on_load_;

  bool has_target_ = false;  // the read-back target ("texture") exists
  capture::TFrameSize target_size_;
  std::vector<std::uint32_t> copy_;
  std::int32_t copy_pitch_pixels_ = 0;
  std::uint32_t copied_frame_ = 0;

  int loads_ = 0;
  std::vector<capture::TFrameSize> load_targets_;
  int locks_ = 0;
  int unlocks_ = 0;
  int direct_writes_ = 0;
};

}  // namespace capture_test
