#include "imaging/codecs/surface_builder.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <utility>

namespace imaging {

namespace {

// The first block holds at least this many bytes of rows, so small pictures grow rarely.
constexpr size_t kFirstBlockBytes = size_t{64} * 1024;

}  // namespace

bool TSurfaceBuilder::Start(int32_t width, int32_t height) {
  block_.reset();
  width_ = height_ = 0;
  pitch_ = capacity_rows_ = reached_rows_ = 0;
  if (width <= 0 || height <= 0)
    return false;
  const uint64_t pitch = static_cast<uint64_t>(width) * 4;
  if (pitch > static_cast<uint64_t>(std::numeric_limits<int32_t>::max()) ||
      static_cast<uint64_t>(height) >
          static_cast<uint64_t>(std::numeric_limits<std::ptrdiff_t>::max()) / pitch) {
    return false;
  }
  width_ = width;
  height_ = height;
  pitch_ = static_cast<size_t>(pitch);
  return true;
}

bool TSurfaceBuilder::Reserve(size_t rows) {
  if (rows <= capacity_rows_)
    return true;
  const size_t total = static_cast<size_t>(height_);
  size_t grown = std::max({rows, capacity_rows_ * 2, kFirstBlockBytes / pitch_});
  grown = std::min(grown, total);
  auto* moved = static_cast<uint8_t*>(std::realloc(block_.get(), grown * pitch_));
  if (moved == nullptr)
    return false;  // the old block stays valid and owned
  (void)block_.release();
  block_.reset(moved);
  capacity_rows_ = grown;
  return true;
}

uint8_t* TSurfaceBuilder::Rows(int32_t first, int32_t count) {
  if (first < 0 || count <= 0 || first > height_ - count)
    return nullptr;
  const size_t end = static_cast<size_t>(first) + static_cast<size_t>(count);
  if (!Reserve(end))
    return nullptr;
  reached_rows_ = std::max(reached_rows_, end);
  return block_.get() + static_cast<size_t>(first) * pitch_;
}

bool TSurfaceBuilder::Finish(TBitmapSurface& surface) {
  const bool complete = height_ > 0 && reached_rows_ == static_cast<size_t>(height_);
  if (complete) {
    surface.Adopt(width_, height_, TPixelFormat::BGRA, std::move(block_));
  }
  block_.reset();
  width_ = height_ = 0;
  pitch_ = capacity_rows_ = reached_rows_ = 0;
  return complete;
}

}  // namespace imaging
