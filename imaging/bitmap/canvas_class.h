#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "imaging/bitmap/bitmap_data.h"
#include "imaging/bitmap/pixel_format.h"
#include "imaging/bitmap/pixel_memory.h"
#include "runtime/object.h"

namespace imaging {

// Handle of a pixel store made by a canvas class; 0 means "no store".
using TBitmapHandle = std::uintptr_t;

// The one attribute a canvas class answers: the largest width or height it accepts.
enum class TCanvasAttribute : std::uint8_t { MaxBitmapSize };

enum class TCanvasStyle : std::uint8_t { NeedGPUSurface, SupportClipRects, SupportModulation };

// A set of TCanvasStyle values.
class TCanvasStyles {
 public:
  constexpr TCanvasStyles() = default;
  constexpr TCanvasStyles(std::initializer_list<TCanvasStyle> styles) {
    for (TCanvasStyle s : styles)
      bits_ |= Bit(s);
  }
  constexpr bool Contains(TCanvasStyle style) const { return (bits_ & Bit(style)) != 0; }
  constexpr bool operator==(const TCanvasStyles&) const = default;

 private:
  static constexpr unsigned Bit(TCanvasStyle s) { return 1u << static_cast<unsigned>(s); }
  unsigned bits_ = 0;
};

// The class-level operations of a drawing back end that bitmaps need: making, freeing, mapping
// and unmapping pixel stores. One object stands for one canvas class; TCanvasManager owns the
// registered ones for the life of the process, and images refer to theirs without owning it.
// The public operations check the handle-0 rules and call the Do* hooks of the back end.
// Main thread only (like every bitmap operation); an object keeps no per-call state of its own
// beyond what its back end documents.
class TCanvasClass : public runtime::TObject {
 public:
  TCanvasClass() = default;
  TCanvasClass(const TCanvasClass&) = delete;
  TCanvasClass& operator=(const TCanvasClass&) = delete;
  ~TCanvasClass() override = default;

  std::string_view ClassName() const override { return "TCanvas"; }

  // 0 without calling the back end when width or height is 0 or less. Otherwise the back end
  // makes a store of width x height pixels, sets `pixel_format` to its layout and returns a
  // non-zero handle, or 0 when it cannot (then `pixel_format` is left as it was).
  TBitmapHandle InitializeBitmap(std::int32_t width, std::int32_t height, float scale,
                                 TPixelFormat& pixel_format);
  // A store made from `pixels`, a block of width x 4 x height bytes holding BGRA rows top first
  // without gaps, taken over without a copy; `pixel_format` is set to BGRA. 0, with `pixels`
  // left to the caller, when width or height is not positive or the back end cannot take over
  // memory blocks (the base class cannot).
  TBitmapHandle AdoptBitmap(std::int32_t width, std::int32_t height, float scale,
                            TPixelMemory& pixels, TPixelFormat& pixel_format);
  // Frees the store when `handle` is not 0, and sets `handle` to 0.
  void FinalizeBitmap(TBitmapHandle& handle);
  // False for handle 0. Otherwise the back end sets data.Data and data.Pitch and returns true,
  // or returns false. With Read/ReadWrite the memory holds the current pixels; with Write its
  // content is unspecified. Width, height and format of `data` are the caller's to set.
  bool MapBitmap(TBitmapHandle handle, TMapAccess access, TBitmapData& data);
  // Ends a mapping when `handle` is not 0. After Write/ReadWrite the mapped memory is the
  // picture; after Read changes to it are not kept.
  void UnmapBitmap(TBitmapHandle handle, TBitmapData& data);

  // MaxBitmapSize: DoGetAttribute (65535 in this base class). Another value raises
  // runtime::EArgumentOutOfRangeException.
  std::int32_t GetAttribute(TCanvasAttribute attribute) const;
  // The base class answers {SupportClipRects}.
  virtual TCanvasStyles GetCanvasStyle() const { return {TCanvasStyle::SupportClipRects}; }

 protected:
  virtual TBitmapHandle DoInitializeBitmap(std::int32_t width, std::int32_t height, float scale,
                                           TPixelFormat& pixel_format) = 0;
  virtual TBitmapHandle DoAdoptBitmap(std::int32_t /*width*/, std::int32_t /*height*/,
                                      float /*scale*/, TPixelMemory& /*pixels*/,
                                      TPixelFormat& /*pixel_format*/) {
    return 0;
  }
  virtual void DoFinalizeBitmap(TBitmapHandle& handle) = 0;
  virtual bool DoMapBitmap(TBitmapHandle handle, TMapAccess access, TBitmapData& data) = 0;
  virtual void DoUnmapBitmap(TBitmapHandle handle, TBitmapData& data) = 0;
  virtual std::int32_t DoGetMaxBitmapSize() const { return 65535; }
};

}  // namespace imaging
