#pragma once

// Writes frame n of the test pattern into a sample buffer in the instance's format. Called on
// the camera's streaming thread; keeps no state.

#include <cstdint>
#include <vector>

#include "capture/windows/virtual_camera/virtual_camera_config.h"

namespace capture::virtual_camera {

// RGB32 rows bottom-up (a DIB with positive height), the unused fourth byte 0; YUY2 rows
// top-down; NV12 the luma plane then the chroma plane, both top-down; PCM16 the samples of buffer
// `frame`, channels interleaved. `buffer` holds format.ImageSize() bytes.
void WritePatternFrame(const TVirtualCameraFormat& format, std::uint32_t frame,
                       std::uint8_t* buffer);

}  // namespace capture::virtual_camera
