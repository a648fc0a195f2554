#pragma once

// What the Windows capture tests check on the main thread: serving main-thread calls until a
// condition holds (the renderer's hand-overs arrive that way), and frames of the virtual
// camera's pattern as they reach a camera's frame event.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "capture/windows/virtual_camera/virtual_camera_config.h"
#include "imaging/bitmap/bitmap.h"

namespace capture {
class TVideoCaptureDevice;
}

namespace capture::testing_support {

// Main thread: runs main-thread calls as they arrive (woken by the queue's "call added"
// signal) until `done` holds; false when it still does not after `guard` (a bound against a
// hang, not a timing the test depends on).
bool ServeUntil(const std::function<bool()>& done,
                std::chrono::seconds guard = std::chrono::seconds(60));

// Main thread: runs `work` inside the window procedure of a hidden window, from a posted
// message dispatched by DispatchMessageW (as a click handler runs).
void RunInWindowMessage(const std::function<void()>& work);

// One frame as the frame event saw it, copied with SampleBufferToBitmap(bitmap, set_size).
struct TSeenFrame {
  std::uint32_t counter = 0;  // read back from the picture
  std::int64_t time = 0;      // the event's ATime
  std::int32_t width = 0;
  std::int32_t height = 0;
  long bad_pixels = 0;  // pixels further from the pattern than the format allows
  long not_opaque = 0;  // pixels whose alpha is not 255
  std::uint32_t thread = 0;
  std::string first_bad;  // where and what the first bad pixel was
};

// Checks a bitmap of the pattern of `format` (the bitmap may be scaled) for frame `counter`:
// every pixel within the format's tolerance, alpha 255.
void CheckPattern(imaging::TBitmap& bitmap, const virtual_camera::TVirtualCameraFormat& format,
                  TSeenFrame& seen);

// Installs a frame event on `device` that copies each frame into a bitmap, checks it and keeps
// what it saw. `set_size` false copies into a bitmap of `scaled_width` x `scaled_height`.
class TFrameRecorder {
 public:
  TFrameRecorder(TVideoCaptureDevice& device, virtual_camera::TVirtualCameraFormat format);
  ~TFrameRecorder();
  TFrameRecorder(const TFrameRecorder&) = delete;
  TFrameRecorder& operator=(const TFrameRecorder&) = delete;

  // Copies into a bitmap of this size without set_size from now on.
  void CopyScaled(std::int32_t width, std::int32_t height);
  // Copies with set_size again.
  void CopyOwnSize();
  // Runs in the event after the copy (e.g. raises, or stops the camera).
  void SetAfterCopy(std::function<void(const TSeenFrame&)> after) { after_ = std::move(after); }

  const std::vector<TSeenFrame>& Frames() const { return frames_; }
  std::size_t Count() const { return frames_.size(); }
  // Serves the main thread until `count` frames in all have been seen.
  bool WaitFor(std::size_t count);

 private:
  void OnFrame(runtime::TObject* sender, std::int64_t time);

  TVideoCaptureDevice& device_;  // not owning
  virtual_camera::TVirtualCameraFormat format_;
  imaging::TBitmap bitmap_;
  bool set_size_ = true;
  std::vector<TSeenFrame> frames_;
  std::function<void(const TSeenFrame&)> after_;
};

}  // namespace capture::testing_support
