#pragma once

#include <cstdint>

#include "imaging/bitmap/bitmap_surface.h"

namespace imaging {

// The size of a `width` x `height` picture fitted into `limit_width` x `limit_height` (a limit of
// 0 or less: none), aspect kept: each side times the smaller of the two ratios, rounded to the
// nearest whole pixel, at least 1 and at most its limit. A picture that fits keeps its size.
void FitSize(int32_t width, int32_t height, int32_t limit_width, int32_t limit_height,
             int32_t& fitted_width, int32_t& fitted_height);

// The one bilinear scaler of the layer: `source` (a layout of byte channels: BGRA, RGBA, BGR, RGB,
// L, LA or A) resampled to `width` x `height` into `dest`, in the same layout. Sample centres are
// aligned, the edges clamped, and each channel interpolated as stored (premultiplied colours
// stay premultiplied, so transparent neighbours add no colour) and rounded to the nearest value.
// Other layouts raise runtime::EConvertError "Pixel format %s cannot be scaled".
void ScaleSurface(const TBitmapSurface& source, int32_t width, int32_t height,
                  TBitmapSurface& dest);

}  // namespace imaging
