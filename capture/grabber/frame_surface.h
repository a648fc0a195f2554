#pragma once

#include <cstdint>

namespace capture {

// A size as a point: X the width, Y the height. (0, 0) as a read-back target means "the
// frame's own size".
struct TFrameSize {
  std::int32_t X = 0;
  std::int32_t Y = 0;
  bool operator==(const TFrameSize&) const = default;
};

// The system-memory copy while it is locked for reading: row y starts at Data + y * Pitch and
// holds Width BGRA pixels (bytes blue, green, red, alpha); bytes beyond that belong to no pixel.
struct TLockedFrame {
  const std::uint8_t* Data = nullptr;  // not owning
  std::int32_t Pitch = 0;
  std::int32_t Width = 0;
  std::int32_t Height = 0;
  // Every pixel's alpha is already 255 (the conversion made it so): the copy into a bitmap
  // need not set it again.
  bool Opaque = false;
};

// The platform part of the frame grabber: the surface frames arrive in and a BGRA
// system-memory copy of the latest one. The Windows back end implements it on Direct3D 9 (frame
// surface, render-target texture, system-memory surface), the Linux one on buffers of its own.
//
// Threads: TFrameGrabber makes every call with its surface lock held (TFrameGrabber::
// SurfaceLock), from a presenting thread (the read-back of each frame) or the main thread
// (everything else). The platform takes the same lock where it changes what these calls use
// from another thread (e.g. allocating or releasing the frame surface).
class IFrameSurface {
 public:
  virtual ~IFrameSurface() = default;

  // Whether there is a frame surface (the platform has allocated where frames arrive).
  virtual bool HasFrameSurface() = 0;
  // Reads the current frame back into the system-memory copy at `target` ((0, 0): the frame's
  // own size), converted to BGRA and scaled with linear filtering. False when any step fails;
  // the copy may then be gone, and a later LockSystemMemory says so.
  virtual bool LoadBufferToSystemMemory(TFrameSize target) = 0;
  // The source size: that of the read-back target (texture) when one exists, else that of the
  // frame surface. False when it cannot be described.
  virtual bool GetSourceSize(TFrameSize& size) = 0;
  // Locks the system-memory copy for reading. False when there is none (no frame read back
  // yet) or it cannot be locked; then nothing is to be unlocked.
  virtual bool LockSystemMemory(TLockedFrame& locked) = 0;
  // Ends a successful LockSystemMemory.
  virtual void UnlockSystemMemory() = 0;
  // Whether WriteFrame can write what a LockSystemMemory now would show, at `size` (the source
  // size), straight into a bitmap's rows without making the system-memory copy first: the copy
  // into the bitmap is then the conversion itself. By default it cannot.
  virtual bool CanWriteFrame(TFrameSize size) {
    (void)size;
    return false;
  }
  // After CanWriteFrame said so: that picture into `rows` (`size` BGRA pixels, rows `pitch`
  // bytes apart), every alpha 255. False (the rows unusable) when it failed all the same.
  virtual bool WriteFrame(std::uint8_t* rows, std::int32_t pitch, TFrameSize size) {
    (void)rows;
    (void)pitch;
    (void)size;
    return false;
  }
};

}  // namespace capture
