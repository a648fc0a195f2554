#include "imaging/bitmap/surface_scaling.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "runtime/exception.h"
#include "runtime/text.h"

namespace imaging {

namespace {

bool HasByteChannels(TPixelFormat format) {
  switch (format) {
    case TPixelFormat::BGRA:
    case TPixelFormat::RGBA:
    case TPixelFormat::BGR:
    case TPixelFormat::RGB:
    case TPixelFormat::L:
    case TPixelFormat::LA:
    case TPixelFormat::A:
      return true;
    default:
      return false;
  }
}

// Source coordinate of destination pixel `d` (centres aligned), split into the two neighbours
// and the weight of the second.
struct TSample {
  int32_t i0;
  int32_t i1;
  double weight;
};

TSample SampleAt(int32_t d, int32_t src_size, int32_t dst_size) {
  const double s = (d + 0.5) * src_size / dst_size - 0.5;
  const double clamped = std::clamp(s, 0.0, static_cast<double>(src_size - 1));
  const auto i0 = static_cast<int32_t>(std::floor(clamped));
  const int32_t i1 = std::min(i0 + 1, src_size - 1);
  return TSample{i0, i1, clamped - i0};
}

}  // namespace

void FitSize(int32_t width, int32_t height, int32_t limit_width, int32_t limit_height,
             int32_t& fitted_width, int32_t& fitted_height) {
  fitted_width = width;
  fitted_height = height;
  const bool fits =
      (limit_width <= 0 || width <= limit_width) && (limit_height <= 0 || height <= limit_height);
  if (fits || width <= 0 || height <= 0)
    return;
  double ratio = 1.0;
  if (limit_width > 0)
    ratio = std::min(ratio, static_cast<double>(limit_width) / width);
  if (limit_height > 0)
    ratio = std::min(ratio, static_cast<double>(limit_height) / height);
  const auto fit = [ratio](int32_t size, int32_t limit) {
    const auto scaled = static_cast<int32_t>(std::lround(size * ratio));
    return std::clamp(scaled, int32_t{1}, limit > 0 ? limit : scaled > 0 ? scaled : 1);
  };
  fitted_width = fit(width, limit_width);
  fitted_height = fit(height, limit_height);
}

void ScaleSurface(const TBitmapSurface& source, int32_t width, int32_t height,
                  TBitmapSurface& dest) {
  if (!HasByteChannels(source.PixelFormat())) {
    throw runtime::EConvertError(
        runtime::Format("Pixel format %s cannot be scaled",
                        std::string(PixelFormatName(source.PixelFormat())).c_str()));
  }
  const int32_t w = source.Width();
  const int32_t h = source.Height();
  TBitmapSurface result;
  result.SetSize(width, height, source.PixelFormat());
  if (w > 0 && h > 0 && result.Width() > 0 && result.Height() > 0) {
    const int32_t nw = result.Width();
    const int32_t nh = result.Height();
    const int32_t bpp = source.BytesPerPixel();
    std::vector<TSample> columns(static_cast<size_t>(nw));
    for (int32_t x = 0; x < nw; ++x)
      columns[static_cast<size_t>(x)] = SampleAt(x, w, nw);
    for (int32_t y = 0; y < nh; ++y) {
      const TSample row = SampleAt(y, h, nh);
      const uint8_t* r0 = source.GetScanline(row.i0);
      const uint8_t* r1 = source.GetScanline(row.i1);
      uint8_t* out = result.GetScanline(y);
      for (int32_t x = 0; x < nw; ++x) {
        const TSample& col = columns[static_cast<size_t>(x)];
        for (int32_t c = 0; c < bpp; ++c) {
          const double p00 = r0[col.i0 * bpp + c];
          const double p01 = r0[col.i1 * bpp + c];
          const double p10 = r1[col.i0 * bpp + c];
          const double p11 = r1[col.i1 * bpp + c];
          const double top = p00 + (p01 - p00) * col.weight;
          const double bottom = p10 + (p11 - p10) * col.weight;
          const double v = top + (bottom - top) * row.weight;
          out[x * bpp + c] = static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L));
        }
      }
    }
  }
  dest.MoveFrom(result);
}

}  // namespace imaging
