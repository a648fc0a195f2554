#pragma once

// The test pattern as Motion JPEG: each frame one baseline JPEG picture made of pieces the
// system's imaging component (WIC) encoded. The picture is cut into strips of one row of JPEG
// blocks (MCUs); each strip is encoded alone, as a picture of its own, and the pictures' coded
// data are joined with restart markers (one restart interval a strip), so that each piece
// decodes on its own. A strip whose rows show only the colour bars and the ramp repeats with
// their cycle (64 frames), so it is encoded once and kept; strips of the frame counter change
// every frame and are encoded anew (once a frame, since the counter band's strips are alike).
// A 4K frame thus costs a few strips' encoding instead of a whole picture's.
//
// Made, used and destroyed on the camera's streaming thread, which it joins to the
// multithreaded COM apartment for its lifetime.

#include <wincodec.h>

#include <cstdint>
#include <map>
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

  // Strips encoded so far (for tests of the cache).
  std::uint64_t StripsEncoded() const { return strips_encoded_; }

 private:
  // What a strip shows: for each run of its rows, the band and the band's phase in the frame,
  // and the run's length.
  using TStripKey = std::vector<std::uint32_t>;

  // Learns the encoder's block layout (the strip height) from a small picture; false when
  // the encoder is missing or gives something else than a baseline JPEG.
  bool Probe();
  TStripKey KeyOf(std::uint32_t frame, int strip) const;
  // Encodes rows [y, y + rows) of frame `frame` as a picture of its own; its coded data (between
  // the scan header and the end marker) into `data`, the headers into header_ the first time.
  bool EncodeStrip(std::uint32_t frame, int y, int rows, std::vector<std::uint8_t>& data);
  // The picture of `rows` rows at `bgr` as a JPEG into `out`.
  bool EncodePicture(const std::uint8_t* bgr, int width, int rows, std::vector<std::uint8_t>& out);

  TVirtualCameraFormat format_;
  bool com_joined_ = false;
  windows::TComPtr<IWICImagingFactory> factory_;
  int strip_height_ = 0;  // rows of one MCU row; 0 until probed
  int strips_ = 0;
  int blocks_per_strip_ = 0;           // MCUs in one strip: the restart interval
  std::vector<std::uint8_t> header_;   // SOI to the scan header, whole picture's size, with DRI
  std::vector<std::uint8_t> rows_;     // one strip as 24-bit BGR rows, top-down
  std::vector<std::uint8_t> encoded_;  // one strip's picture
  std::map<TStripKey, std::vector<std::uint8_t>> kept_;          // strips of the cycle
  std::map<TStripKey, std::vector<std::uint8_t>> counter_kept_;  // the frame's counter strips
  std::uint64_t strips_encoded_ = 0;
};

}  // namespace capture::virtual_camera
