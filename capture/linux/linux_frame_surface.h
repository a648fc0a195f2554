#pragma once

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "capture/grabber/frame_surface.h"
#include "capture/linux/frame_converter.h"
#include "capture/linux/gst_ptr.h"

namespace capture {

// The Linux frame grabber's platform part: frames arrive as appsink samples, and the
// system-memory copy is a BGRA buffer of the read-back target's size. The frame "surface" is the
// last sample that converted (kept so that a copy at another size can be read back from it); a
// newly arrived sample replaces it only once it has converted, so a refused frame (short, corrupt)
// never displaces the last good one.
// Frame-sized buffers: during a preview of an uncompressed camera none but the samples. Such a
// frame is only checked when it arrives (every fault of it shows before a pixel is written)
// and then converted once, straight into the bitmap's rows (WriteFrame). The copy is made
// only where something locks it, and for MJPEG, which is decoded when it arrives (its damage
// shows only then) into the copy: one buffer, the decoded picture opaque (see
// TFrameConverter). A decode that fails part way leaves the copy unusable: it is marked so, and
// the next lock converts the last good sample into it again, so that the copy never shows a
// refused frame. (The converter's scratch buffers are used only for scaling and strips of
// uncommon YUV matrices.)
//
// Threads: every call, Offer included, is made with the grabber's surface lock held (see
// IFrameSurface). The presenting thread (the session's frame pump) offers each sample and then
// presents it; a read-back on that thread takes the offered sample, one on the main thread (a copy
// at another size) re-reads the last good one. RefusedFrames may be read on any thread.
class TLinuxFrameSurface : public IFrameSurface {
 public:
  // Presenting thread, surface lock held: the sample the next read-back on this thread converts.
  // Refused (dropped at once) once Close has been called.
  void Offer(TGstSamplePtr sample);
  // Main thread, surface lock held: lets go of every sample (the copy stays) and refuses later
  // offers, so that the pipeline can stop with none of its buffers held here.
  void Close();

  // Frames that could not be converted since the surface was made.
  std::uint64_t RefusedFrames() const { return refused_.load(); }

  bool HasFrameSurface() override;
  bool LoadBufferToSystemMemory(TFrameSize target) override;
  bool GetSourceSize(TFrameSize& size) override;
  bool LockSystemMemory(TLockedFrame& locked) override;
  bool CanWriteFrame(TFrameSize size) override;
  bool WriteFrame(std::uint8_t* rows, std::int32_t pitch, TFrameSize size) override;
  void UnlockSystemMemory() override {}

 private:
  TFrameConverter converter_;
  TGstSamplePtr offered_;      // arrived, not yet converted
  TGstSamplePtr current_;      // the last sample that converted
  std::thread::id presenter_;  // the thread that offers samples
  bool closed_ = false;
  // Converts `sample` into the copy at `size`; false (the copy unusable) when it fails.
  bool ConvertInto(GstSample* sample, TFrameSize target, TFrameSize& size);

  std::vector<std::uint8_t> copy_;
  TFrameSize copy_size_;     // (0, 0) while there is no copy
  bool copy_valid_ = false;  // the copy holds the picture of current_ at copy_size_
  std::atomic<std::uint64_t> refused_{0};
};

}  // namespace capture
