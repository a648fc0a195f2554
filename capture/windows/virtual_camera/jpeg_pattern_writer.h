#pragma once

// The test pattern as Motion JPEG: each frame one baseline JPEG picture, encoded by the
// system's imaging component (WIC). Made, used and destroyed on the camera's streaming thread,
// which it joins to the multithreaded COM apartment for its lifetime.

#include <wincodec.h>

#include <cstdint>
#include <vector>

#include "capture/windows/com/com_ptr.h"
#include "capture/windows/virtual_camera/virtual_camera_config.h"

namespace capture::virtual_camera {

class TJpegPatternWriter {
 public:
  explicit TJpegPatternWriter(const TVirtualCameraFormat& format);
  TJpegPatternWriter(const TJpegPatternWriter&) = delete;
  TJpegPatternWriter& operator=(const TJpegPatternWriter&) = delete;
  ~TJpegPatternWriter();

  // Frame `frame` of the pattern as a JPEG picture into `buffer` (`capacity` bytes); its length,
  // or 0 when the encoder is missing, fails or needs more room.
  long Write(std::uint32_t frame, std::uint8_t* buffer, long capacity);

 private:
  TVirtualCameraFormat format_;
  bool com_joined_ = false;
  windows::TComPtr<IWICImagingFactory> factory_;
  std::vector<std::uint8_t> rows_;  // the picture as 24-bit BGR rows, top-down
};

}  // namespace capture::virtual_camera
