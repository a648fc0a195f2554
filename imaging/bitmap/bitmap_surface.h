#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "imaging/bitmap/pixel_format.h"
#include "imaging/bitmap/pixel_memory.h"
#include "runtime/object.h"

namespace imaging {

// A plain memory picture that hands pictures to and from the file codecs: one owned block of
// Pitch() x Height() bytes, rows without gaps (pitch = width x bytes per pixel), row 0 at the
// top. A new surface is empty (all 0, no block). Used by one thread at a time.
class TBitmapSurface : public runtime::TObject {
 public:
  TBitmapSurface() = default;
  TBitmapSurface(const TBitmapSurface&) = delete;
  TBitmapSurface& operator=(const TBitmapSurface&) = delete;
  ~TBitmapSurface() override = default;
  std::string_view ClassName() const override { return "TBitmapSurface"; }

  // `None` becomes BGRA, negative sizes become 0; the block is resized to pitch x height bytes
  // and filled with zeros. Raises runtime::EOutOfMemory when the block cannot be had.
  void SetSize(int32_t width, int32_t height, TPixelFormat pixel_format = TPixelFormat::None);

  // Takes `bits`, a block of exactly width x bytes per pixel x height bytes holding the rows
  // without gaps, as this surface's picture (`None` becomes BGRA). Whatever the surface held
  // before is freed. Sizes must not be negative.
  void Adopt(int32_t width, int32_t height, TPixelFormat pixel_format, TPixelMemory bits);
  // Hands the block over and leaves the surface empty (all 0, no block).
  TPixelMemory ReleaseBits();
  // Takes `other`'s picture without copying; `other` is left empty.
  void MoveFrom(TBitmapSurface& other);
  // Shows `bits`, gap-free rows that another owner keeps (a mapped bitmap), without owning or
  // copying them, so an encoder can read a bitmap's pixels where they are. Such a surface is
  // only read, and only while the lender keeps the memory; SetSize, Adopt or ReleaseBits end
  // the loan.
  void Borrow(int32_t width, int32_t height, TPixelFormat pixel_format, const uint8_t* bits);

  // Address of row `row`; raises runtime::EArgumentOutOfRangeException "Argument out of range"
  // for a row outside 0..Height()-1.
  uint8_t* GetScanline(int32_t row);
  const uint8_t* GetScanline(int32_t row) const;

  // The whole block (null for an empty surface); a borrowed surface's memory is for reading.
  uint8_t* Bits() { return bits_ ? bits_.get() : const_cast<uint8_t*>(borrowed_); }
  const uint8_t* Bits() const { return bits_ ? bits_.get() : borrowed_; }
  int32_t Pitch() const { return pitch_; }
  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  TPixelFormat PixelFormat() const { return pixel_format_; }
  int32_t BytesPerPixel() const { return bytes_per_pixel_; }
  // Bytes of the block: Pitch() x Height().
  int64_t BlockSize() const { return static_cast<int64_t>(pitch_) * height_; }

  // Takes a copy of `source`: another surface (its size, format and bytes), a TBitmap (which
  // copies itself in through its AssignTo), or null (empty). Anything else raises
  // runtime::EConvertError "Cannot assign a %s to a %s".
  void Assign(const runtime::TObject* source);
  // Copies this surface into `dest`: another surface, or a TBitmap (through its Assign). Else
  // runtime::EConvertError "Cannot assign a %s to a %s".
  void AssignTo(runtime::TObject* dest) const;

 private:
  TPixelMemory bits_;
  const uint8_t* borrowed_ = nullptr;  // not owning: the lender's rows (Borrow)
  int32_t pitch_ = 0;
  int32_t width_ = 0;
  int32_t height_ = 0;
  TPixelFormat pixel_format_ = TPixelFormat::None;
  int32_t bytes_per_pixel_ = 0;
};

}  // namespace imaging
