#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace e2e {

// A picture read back from the screen or from a file: width x height BGRA words (blue in the
// low byte), row 0 at the top.
struct TPicture {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;

  bool Empty() const { return width <= 0 || height <= 0; }
  // The colour at (x, y) without alpha (0x00RRGGBB).
  std::uint32_t Rgb(int x, int y) const {
    return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                  static_cast<std::size_t>(x)] &
           0x00FFFFFFu;
  }
  // The part `rect`, which lies inside the picture.
  TPicture Crop(const RECT& rect) const;
  bool operator==(const TPicture&) const = default;
};

// What the screen shows in `rect` (screen coordinates), through the screen's device context;
// a part off the screen is black.
TPicture ScreenPicture(const RECT& rect);

// Reads a picture file (BMP, PNG, ...) through the system's imaging codecs; empty when it
// cannot be read.
TPicture LoadPicture(const std::wstring& file_name);
// Writes `picture` as a PNG file; false when it could not.
bool SavePng(const TPicture& picture, const std::wstring& file_name);

}  // namespace e2e
