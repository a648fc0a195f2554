#pragma once

#include "imaging/bitmap/bitmap.h"
#include "imaging/bitmap/bitmap_data.h"
#include "imaging/bitmap/pixel_format.h"

namespace imaging {

// A scoped mapping of a bitmap: maps in the constructor, unmaps when it goes out of scope,
// however the scope ends. Same thread as the bitmap (the main thread).
class TBitmapMapping {
 public:
  TBitmapMapping(TBitmap& bitmap, TMapAccess access) : bitmap_(bitmap) {
    mapped_ = bitmap_.Map(access, data_);
  }
  TBitmapMapping(const TBitmapMapping&) = delete;
  TBitmapMapping& operator=(const TBitmapMapping&) = delete;
  ~TBitmapMapping() {
    if (mapped_)
      bitmap_.Unmap(data_);
  }

  // False when the bitmap is empty or its store refused the mapping.
  bool Mapped() const { return mapped_; }
  const TBitmapData& Data() const { return data_; }
  TBitmapData& Data() { return data_; }

 private:
  TBitmap& bitmap_;  // not owning
  TBitmapData data_;
  bool mapped_ = false;
};

}  // namespace imaging
