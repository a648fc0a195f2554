#pragma once

#include <cstddef>
#include <cstdint>

#include "imaging/bitmap/bitmap_surface.h"
#include "imaging/bitmap/pixel_memory.h"

namespace imaging {

// Builds a BGRA surface whose rows arrive from a decoder one after the other. The block grows
// with the rows reached (doubling, up to the whole picture), so a header that claims a huge
// picture costs memory only as far as its data really goes. One decoder, one thread.
class TSurfaceBuilder {
 public:
  // False for a size that is not positive or whose block would not fit in memory sizes.
  bool Start(int32_t width, int32_t height);

  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  // Bytes per row: width x 4.
  size_t Pitch() const { return pitch_; }

  // Address of `count` rows from row `first` on, the block grown to hold every row up to them;
  // null when they lie outside the picture or the memory cannot be had. Rows not yet written
  // hold unspecified bytes. Growing may move the block: addresses handed out before are void.
  uint8_t* Rows(int32_t first, int32_t count);
  uint8_t* Row(int32_t row) { return Rows(row, 1); }

  // Moves the picture into `surface` (the block shrunk to its size, no copy); false when not
  // every row has been reached. The builder is empty afterwards either way.
  bool Finish(TBitmapSurface& surface);

 private:
  bool Reserve(size_t rows);

  TPixelMemory block_;
  int32_t width_ = 0;
  int32_t height_ = 0;
  size_t pitch_ = 0;
  size_t capacity_rows_ = 0;
  size_t reached_rows_ = 0;
};

}  // namespace imaging
