#include "imaging/codecs/bitmap_surface.h"

#include <cstring>
#include <limits>
#include <new>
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
  std::unique_ptr<uint8_t[]> bits;
  if (size > 0) {
    bits.reset(new (std::nothrow) uint8_t[static_cast<size_t>(size)]);
    if (!bits)
      throw runtime::EOutOfMemory("Out of memory");
    std::memset(bits.get(), 0, static_cast<size_t>(size));
  }
  bits_ = std::move(bits);
  pitch_ = static_cast<int32_t>(pitch);
  width_ = width;
  height_ = height;
  pixel_format_ = pixel_format;
  bytes_per_pixel_ = bytes_per_pixel;
}

uint8_t* TBitmapSurface::GetScanline(int32_t row) {
  return const_cast<uint8_t*>(std::as_const(*this).GetScanline(row));
}

const uint8_t* TBitmapSurface::GetScanline(int32_t row) const {
  if (row < 0 || row >= height_) {
    throw runtime::EArgumentOutOfRangeException("Argument out of range");
  }
  return bits_.get() + static_cast<int64_t>(row) * pitch_;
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
      std::memcpy(bits_.get(), surface->bits_.get(), static_cast<size_t>(BlockSize()));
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
