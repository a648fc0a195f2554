#pragma once

#include <windows.h>

#include "app/windows/support/window_picture.h"
#include "capture/windows/virtual_camera/virtual_camera_pattern.h"

namespace e2e {

// Where a frame of the virtual camera lies in a picture: its top-left corner in the picture's
// coordinates (it may lie outside, as a frame larger than the window does) and its size.
struct TFramePlace {
  capture::virtual_camera::TPatternFormat format = capture::virtual_camera::TPatternFormat::RGB32;
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
};

// The number of the virtual camera's frame that `picture` shows at `place`: modulo 2^16 read
// from the frame's counter band when that shows, else modulo 64 (what the moving bars and ramp
// tell); -1 unless every pixel of the frame inside `visible` (picture coordinates) is that
// frame's pattern (exactly for RGB32, within the YUV tolerance for YUY2 and NV12, within the
// JPEG tolerance away from the edges for MJPG). So a frame of another size or place, a picture
// torn between two frames, or none, all give -1.
long ShownFrame(const TPicture& picture, const TFramePlace& place, const RECT& visible);
// The same for the whole picture as one frame (a saved file).
long ShownFrame(const TPicture& picture, capture::virtual_camera::TPatternFormat format);

// Whether `area` of `picture` shows one whole frame of the pattern drawn at another size (scaled
// down, its aspect kept): a counter band of black, white and grey across its top rows, all
// eight colour bars across its middle row, each about an eighth of its width, and a grey ramp
// across its bottom rows. A frame cut at any edge, or covered there, fails.
bool ShowsScaledPattern(const TPicture& picture, const RECT& area);

// Whether every pixel of `area` has the colour `rgb` (0x00RRGGBB).
bool IsPlain(const TPicture& picture, const RECT& area, std::uint32_t rgb);

// The system's face colour of windows and panels (0x00RRGGBB).
std::uint32_t FaceColour();

}  // namespace e2e
