#include "imaging/bitmap/bitmap_surface.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <utility>

#include "imaging/bitmap/bitmap.h"
#include "runtime/exception.h"
#include "runtime/text.h"

namespace imaging {

void TBitmapSurface::SetSize(int32_t width, int32_t height, TPixelFormat pixel_format) {
  if (pixel_format == TPixelFormat::None)
    pixel_format = TPixelFormat::BGRA;
  width = width < 0 ? 0 : width;
  height = height < 0 ? 0 : height;
  const int32_t bytes_per_pixel = PixelFormatBytes(pixel_format);
  const int64_t pitch = static_cast<int64_t>(width) * bytes_per_pixel;
  if (pitch > std::numeric_limits<int32_t>::max())
    throw runtime::EOutOfMemory("Out of memory");
  const int64_t size = pitch * height;
  TPixelMemory bits;
  if (size > 0) {
    // calloc: a large block comes zeroed from the system without being touched here.
    bits.reset(static_cast<uint8_t*>(std::calloc(static_cast<size_t>(size), 1)));
    if (!bits)
      throw runtime::EOutOfMemory("Out of memory");
  }
  Adopt(width, height, pixel_format, std::move(bits));
}

void TBitmapSurface::Adopt(int32_t width, int32_t height, TPixelFormat pixel_format,
                           TPixelMemory bits) {
  if (pixel_format == TPixelFormat::None)
    pixel_format = TPixelFormat::BGRA;
  bits_ = std::move(bits);
  borrowed_ = nullptr;
  bytes_per_pixel_ = PixelFormatBytes(pixel_format);
  pitch_ = width * bytes_per_pixel_;
  width_ = width;
  height_ = height;
  pixel_format_ = pixel_format;
}

TPixelMemory TBitmapSurface::ReleaseBits() {
  TPixelMemory bits = std::move(bits_);
  borrowed_ = nullptr;
  pitch_ = width_ = height_ = bytes_per_pixel_ = 0;
  pixel_format_ = TPixelFormat::None;
  return bits;
}

void TBitmapSurface::MoveFrom(TBitmapSurface& other) {
  if (&other == this)
    return;
  if (other.borrowed_ != nullptr) {
    Assign(&other);  // borrowed rows are the lender's: copied
    other.ReleaseBits();
    return;
  }
  const int32_t width = other.width_;
  const int32_t height = other.height_;
  const TPixelFormat format = other.pixel_format_;
  TPixelMemory bits = other.ReleaseBits();
  if (format == TPixelFormat::None) {
    ReleaseBits();  // a new, never sized surface: stays all 0
    return;
  }
  Adopt(width, height, format, std::move(bits));
}

void TBitmapSurface::Borrow(int32_t width, int32_t height, TPixelFormat pixel_format,
                            const uint8_t* bits) {
  Adopt(width, height, pixel_format, nullptr);
  borrowed_ = bits;
}

uint8_t* TBitmapSurface::GetScanline(int32_t row) {
  return const_cast<uint8_t*>(std::as_const(*this).GetScanline(row));
}

const uint8_t* TBitmapSurface::GetScanline(int32_t row) const {
  if (row < 0 || row >= height_) {
    throw runtime::EArgumentOutOfRangeException("Argument out of range");
  }
  return Bits() + static_cast<int64_t>(row) * pitch_;
}

void TBitmapSurface::Assign(const runtime::TObject* source) {
  if (source == nullptr) {
    SetSize(0, 0);
    return;
  }
  if (source == this)
    return;
  if (const auto* surface = dynamic_cast<const TBitmapSurface*>(source)) {
    SetSize(surface->width_, surface->height_, surface->pixel_format_);
    if (BlockSize() > 0) {
      std::memcpy(bits_.get(), surface->Bits(), static_cast<size_t>(BlockSize()));
    }
    return;
  }
  if (const auto* bitmap = dynamic_cast<const TBitmap*>(source)) {
    bitmap->AssignTo(this);
    return;
  }
  throw runtime::EConvertError(runtime::Format("Cannot assign a %s to a %s",
                                               std::string(source->ClassName()).c_str(),
                                               std::string(ClassName()).c_str()));
}

void TBitmapSurface::AssignTo(runtime::TObject* dest) const {
  if (auto* surface = dynamic_cast<TBitmapSurface*>(dest)) {
    surface->Assign(this);
    return;
  }
  if (auto* bitmap = dynamic_cast<TBitmap*>(dest)) {
    bitmap->Assign(this);
    return;
  }
  throw runtime::EConvertError(
      runtime::Format("Cannot assign a %s to a %s", std::string(ClassName()).c_str(),
                      dest != nullptr ? std::string(dest->ClassName()).c_str() : "nil"));
}

}  // namespace imaging
