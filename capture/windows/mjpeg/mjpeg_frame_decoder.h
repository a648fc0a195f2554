#pragma once

// One Motion JPEG frame into 32-bit BGRX rows: the picture is decoded by the system's imaging
// component (WIC) and written with its fourth bytes 255, top-down or bottom-up (as DirectShow's
// RGB32 rows are when the height is positive). A picture that is not a JPEG, cannot be decoded,
// or is not of the connected size is refused and the rows are left as they were.
//
// Threads: made and destroyed on the graph's thread; Decode is called on the streaming thread
// (one at a time: the caller's streaming lock). WIC's objects may be used from any thread.

#include <wincodec.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "capture/windows/com/com_ptr.h"

namespace capture::windows {

// Where the decoded picture goes: `width` x `height` pixels of 4 bytes, `stride` bytes apart
// (at least width x 4), the first row in memory the bottom one when `bottom_up`.
struct TBgrxRows {
  std::uint8_t* data = nullptr;
  std::size_t size = 0;  // bytes at data
  int width = 0;
  int height = 0;
  std::size_t stride = 0;
  bool bottom_up = false;
};

class TMjpegFrameDecoder {
 public:
  // Creates the imaging factory; without one (Ready() false) every Decode fails.
  TMjpegFrameDecoder();
  TMjpegFrameDecoder(const TMjpegFrameDecoder&) = delete;
  TMjpegFrameDecoder& operator=(const TMjpegFrameDecoder&) = delete;
  ~TMjpegFrameDecoder() = default;

  bool Ready() const { return static_cast<bool>(factory_); }
  // Decodes the picture of `length` bytes at `jpeg` into `rows`. S_OK when written; else why
  // not (E_INVALIDARG for rows that cannot hold the size, WINCODEC_ERR_WRONGSTATE for a picture
  // of another size, WIC's own error for data it cannot read). `rows` is untouched on failure.
  HRESULT Decode(const std::uint8_t* jpeg, std::size_t length, const TBgrxRows& rows);

 private:
  TComPtr<IWICImagingFactory> factory_;
  std::vector<std::uint8_t> picture_;  // the decoded picture as 24-bit BGR rows, top-down
};

}  // namespace capture::windows
