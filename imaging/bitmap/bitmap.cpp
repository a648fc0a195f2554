#include "imaging/bitmap/bitmap.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "imaging/bitmap/bitmap_surface.h"
#include "imaging/bitmap/surface_scaling.h"
#include "imaging/imaging_errors.h"
#include "runtime/exception.h"
#include "runtime/text.h"

namespace imaging {

namespace {

std::string NameOf(const runtime::TObject* object) {
  return object != nullptr ? std::string(object->ClassName()) : std::string("nil");
}

[[noreturn]] void CannotAssign(const runtime::TObject* source, const runtime::TObject* dest) {
  throw runtime::EConvertError(
      runtime::Format("Cannot assign a %s to a %s", NameOf(source).c_str(), NameOf(dest).c_str()));
}

// Copies dst.FWidth x dst.FHeight pixels of `src` into `dst`. The same layout is copied as it
// stands (one block when both views are gap-free); different layouts are converted per pixel.
void CopyPixels(const TBitmapData& src, TBitmapData& dst) {
  if (src.FPixelFormat == dst.FPixelFormat) {
    dst.Copy(src);
    return;
  }
  for (std::int32_t y = 0; y < dst.FHeight; ++y) {
    for (std::int32_t x = 0; x < dst.FWidth; ++x)
      dst.SetPixel(x, y, src.GetPixel(x, y));
  }
}

// A view of a surface's block.
TBitmapData SurfaceView(const TBitmapSurface& surface) {
  TBitmapData view(surface.Width(), surface.Height(), surface.PixelFormat());
  view.Data = const_cast<std::uint8_t*>(surface.Bits());
  view.Pitch = surface.Pitch();
  return view;
}

}  // namespace

TBitmap::TBitmap() : image_(new TBitmapImage) {}

TBitmap::TBitmap(std::int32_t width, std::int32_t height) : TBitmap() {
  SetSize(width, height);
}

TBitmap::~TBitmap() {
  TBitmap::DestroyResources();  // the derived parts are already gone
  TBitmapImage::Release(image_);
}

void TBitmap::CreateNewReference() {
  auto fresh = std::make_unique<TBitmapImage>();
  DestroyResources();
  TBitmapImage::Release(image_);
  image_ = fresh.release();
}

void TBitmap::CopyToNewReference() {
  if (image_->RefCount() <= 1)
    return;
  TBitmapImage* old = image_;
  old->IncreaseRefCount();
  try {
    CreateNewReference();
  } catch (...) {
    TBitmapImage::Release(old);
    throw;
  }
  image_->width_ = old->width_;
  image_->height_ = old->height_;
  image_->pixel_format_ = old->pixel_format_;
  image_->bitmap_scale_ = old->bitmap_scale_;
  image_->opaque_ = old->opaque_;
  // An old image without a store has no pixels to copy; the new one then makes its own later.
  const TBitmapHandle old_handle = old->handle_;
  TBitmapData source(old->width_, old->height_, old->pixel_format_);
  if (old_handle != 0 && old->CanvasClass().MapBitmap(old_handle, TMapAccess::Read, source)) {
    const TBitmapHandle new_handle = image_->CreateHandle();
    TBitmapData dest(image_->width_, image_->height_, image_->pixel_format_);
    if (image_->CanvasClass().MapBitmap(new_handle, TMapAccess::Write, dest)) {
      CopyPixels(source, dest);
      image_->CanvasClass().UnmapBitmap(new_handle, dest);
    }
    old->CanvasClass().UnmapBitmap(old_handle, source);
  }
  TBitmapImage::Release(old);
}

void TBitmap::AssignCopyOf(const TBitmap& source) {
  TBitmapImage& from = *source.image_;
  auto fresh = std::make_unique<TBitmapImage>();
  fresh->width_ = from.width_;
  fresh->height_ = from.height_;
  fresh->pixel_format_ = from.pixel_format_;
  fresh->bitmap_scale_ = from.bitmap_scale_;
  fresh->opaque_ = from.opaque_;
  const TBitmapHandle from_handle = from.handle_;
  TBitmapData read(from.width_, from.height_, from.pixel_format_);
  if (from_handle != 0 && from.CanvasClass().MapBitmap(from_handle, TMapAccess::Read, read)) {
    const TBitmapHandle handle = fresh->CreateHandle();
    TBitmapData write(fresh->width_, fresh->height_, fresh->pixel_format_);
    const bool mapped = fresh->CanvasClass().MapBitmap(handle, TMapAccess::Write, write);
    if (mapped) {
      CopyPixels(read, write);
      fresh->CanvasClass().UnmapBitmap(handle, write);
    }
    from.CanvasClass().UnmapBitmap(from_handle, read);
    if (!mapped) {
      throw runtime::EOutOfMemory(
          runtime::Format("Out of memory for a %d x %d bitmap", from.width_, from.height_));
    }
  }
  DestroyResources();
  TBitmapImage::Release(image_);
  image_ = fresh.release();
}

void TBitmap::SetSize(std::int32_t width, std::int32_t height) {
  if (width == image_->width_ && height == image_->height_)
    return;
  const std::int32_t max_size = CanvasClass().GetAttribute(TCanvasAttribute::MaxBitmapSize);
  if (width > max_size || height > max_size)
    throw EBitmapSizeTooBig("Bitmap size too big.");
  const float scale = image_->bitmap_scale_;
  CreateNewReference();
  image_->width_ = std::max(width, 0);
  image_->height_ = std::max(height, 0);
  image_->bitmap_scale_ = scale;
  BitmapChanged();
}

void TBitmap::SetBitmapScale(float scale) {
  if (scale == image_->bitmap_scale_)
    return;
  CopyToNewReference();
  image_->bitmap_scale_ = scale;
}

TPixelFormat TBitmap::PixelFormat() const {
  image_->CreateHandle();
  return image_->pixel_format_;
}

TBitmapHandle TBitmap::Handle() const {
  return image_->CreateHandle();
}

bool TBitmap::Map(TMapAccess access, TBitmapData& data) {
  if (access != TMapAccess::Read)
    CopyToNewReference();
  const TBitmapHandle handle = image_->CreateHandle();
  if (!CanvasClass().MapBitmap(handle, access, data))
    return false;
  data.Create(Width(), Height(), image_->pixel_format_);
  data.Opaque = false;
  mapped_ = true;
  map_access_ = access;
  return true;
}

void TBitmap::Unmap(TBitmapData& data) {
  if (!mapped_)
    return;
  CanvasClass().UnmapBitmap(image_->handle_, data);
  mapped_ = false;
  if (map_access_ != TMapAccess::Read) {
    image_->opaque_ = data.Opaque;
    BitmapChanged();
  }
}

void TBitmap::BitmapChanged() {
  DoChange();
}

void TBitmap::DoChange() {
  if (on_change_)
    on_change_(this);
}

void TBitmap::Assign(const runtime::TObject* source) {
  if (source == nullptr) {
    SetSize(0, 0);
    return;
  }
  if (const auto* bitmap = dynamic_cast<const TBitmap*>(source)) {
    if (bitmap != this && bitmap->mapped_ && bitmap->map_access_ != TMapAccess::Read) {
      // The source is being written through its mapping: sharing its image would let those
      // writes reach this bitmap unannounced. This bitmap takes a copy of the pixels as they
      // are now instead.
      AssignCopyOf(*bitmap);
      BitmapChanged();
      return;
    }
    DestroyResources();
    bitmap->image_->IncreaseRefCount();
    TBitmapImage::Release(image_);
    image_ = bitmap->image_;
    BitmapChanged();
    return;
  }
  if (const auto* surface = dynamic_cast<const TBitmapSurface*>(source)) {
    AssignFromSurface(*surface);
    return;
  }
  CannotAssign(source, this);
}

void TBitmap::AssignFromSurface(const TBitmapSurface& surface) {
  const std::int32_t max_size = CanvasClass().GetAttribute(TCanvasAttribute::MaxBitmapSize);
  if (surface.Width() > max_size || surface.Height() > max_size) {
    int32_t width = 0;
    int32_t height = 0;
    FitSize(surface.Width(), surface.Height(), max_size, max_size, width, height);
    TBitmapSurface fitted;
    ScaleSurface(surface, width, height, fitted);
    AssignFromSurface(fitted);
    return;
  }
  SetSize(surface.Width(), surface.Height());
  if (IsEmpty())
    return;
  TBitmapData data;
  if (!Map(TMapAccess::Write, data)) {
    // The picture cannot be held: say so rather than leave a bitmap without its pixels.
    throw runtime::EOutOfMemory(
        runtime::Format("Out of memory for a %d x %d bitmap", surface.Width(), surface.Height()));
  }
  try {
    CopyPixels(SurfaceView(surface), data);
  } catch (...) {
    Unmap(data);
    throw;
  }
  Unmap(data);
}

void TBitmap::TakeSurface(TBitmapSurface& surface) {
  const std::int32_t max_size = CanvasClass().GetAttribute(TCanvasAttribute::MaxBitmapSize);
  if (surface.Width() > max_size || surface.Height() > max_size ||
      surface.PixelFormat() != TPixelFormat::BGRA || surface.Bits() == nullptr) {
    AssignFromSurface(surface);
    return;
  }
  const std::int32_t width = surface.Width();
  const std::int32_t height = surface.Height();
  SetSize(width, height);
  // A fresh, unshared image of that size takes the block as its store.
  auto fresh = std::make_unique<TBitmapImage>();
  fresh->width_ = width;
  fresh->height_ = height;
  fresh->bitmap_scale_ = image_->bitmap_scale_;
  TPixelMemory block = surface.ReleaseBits();
  const TBitmapHandle handle = fresh->CanvasClass().AdoptBitmap(width, height, fresh->bitmap_scale_,
                                                                block, fresh->pixel_format_);
  if (handle == 0) {
    surface.Adopt(width, height, TPixelFormat::BGRA, std::move(block));
    AssignFromSurface(surface);
    return;
  }
  fresh->handle_ = handle;
  DestroyResources();
  TBitmapImage::Release(image_);
  image_ = fresh.release();
  BitmapChanged();  // as the Unmap of a copy would announce it
}

void TBitmap::AssignTo(runtime::TObject* dest) const {
  auto* surface = dynamic_cast<TBitmapSurface*>(dest);
  if (surface == nullptr)
    CannotAssign(this, dest);
  surface->SetSize(Width(), Height(), PixelFormat());
  if (IsEmpty())
    return;
  const TBitmapHandle handle = image_->CreateHandle();
  TBitmapData mapped(Width(), Height(), image_->pixel_format_);
  if (!CanvasClass().MapBitmap(handle, TMapAccess::Read, mapped))
    return;
  TBitmapData view = SurfaceView(*surface);
  view.Create(Width(), Height(), image_->pixel_format_);
  view.Copy(mapped);
  CanvasClass().UnmapBitmap(handle, mapped);
}

void TBitmap::Clear(TAlphaColor color) {
  if (IsEmpty())
    return;
  TBitmapData data;
  if (!Map(TMapAccess::Write, data))
    return;
  std::uint8_t pixel[16] = {};
  const std::int32_t bpp = data.BytesPerPixel();
  try {
    AlphaColorToPixel(PremultiplyAlpha(color), pixel, data.FPixelFormat);
  } catch (...) {
    Unmap(data);
    throw;
  }
  for (std::int32_t y = 0; y < data.FHeight; ++y) {
    std::uint8_t* row = data.GetScanline(y);
    for (std::int32_t x = 0; x < data.FWidth; ++x) {
      std::memcpy(row + static_cast<std::ptrdiff_t>(x) * bpp, pixel, static_cast<std::size_t>(bpp));
    }
  }
  data.Opaque = data.FPixelFormat == TPixelFormat::BGRA && (color >> 24) == 0xFFu;
  Unmap(data);
}

void TBitmap::CopyFromBitmap(const TBitmap& source) {
  if (source.Width() != Width() || source.Height() != Height()) {
    throw ECanvasException("Bitmap size must be equal in copy operation");
  }
  if (source.IsEmpty())
    return;
  if (source.image_ != image_) {
    CopyToNewReference();
    TBitmapImage& src = *source.image_;
    const TBitmapHandle src_handle = src.CreateHandle();
    TBitmapData from(src.width_, src.height_, src.pixel_format_);
    if (src.CanvasClass().MapBitmap(src_handle, TMapAccess::Read, from)) {
      const TBitmapHandle handle = image_->CreateHandle();
      TBitmapData to(Width(), Height(), image_->pixel_format_);
      if (CanvasClass().MapBitmap(handle, TMapAccess::Write, to)) {
        CopyPixels(from, to);
        CanvasClass().UnmapBitmap(handle, to);
        image_->opaque_ = src.opaque_;
      }
      src.CanvasClass().UnmapBitmap(src_handle, from);
    }
  }
  BitmapChanged();
}

bool TBitmap::EqualsBitmap(const TBitmap& other) const {
  if (IsEmpty() && other.IsEmpty())
    return true;
  if (Width() != other.Width() || Height() != other.Height())
    return false;
  if (PixelFormat() != other.PixelFormat())
    return false;
  if (image_ == other.image_)
    return true;
  TBitmapImage& a = *image_;
  TBitmapImage& b = *other.image_;
  TBitmapData da(a.width_, a.height_, a.pixel_format_);
  TBitmapData db(b.width_, b.height_, b.pixel_format_);
  if (!a.CanvasClass().MapBitmap(a.handle_, TMapAccess::Read, da))
    return false;
  bool equal = false;
  if (b.CanvasClass().MapBitmap(b.handle_, TMapAccess::Read, db)) {
    equal = true;
    const auto line = static_cast<std::size_t>(da.BytesPerLine());
    for (std::int32_t y = 0; y < da.FHeight && equal; ++y) {
      equal = std::memcmp(da.GetScanline(y), db.GetScanline(y), line) == 0;
    }
    b.CanvasClass().UnmapBitmap(b.handle_, db);
  }
  a.CanvasClass().UnmapBitmap(a.handle_, da);
  return equal;
}

}  // namespace imaging
