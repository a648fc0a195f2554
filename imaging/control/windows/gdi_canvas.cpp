#include "imaging/control/windows/gdi_canvas.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>

#include "imaging/bitmap/bitmap.h"
#include "imaging/bitmap/bitmap_data.h"
#include "imaging/bitmap/bitmap_mapping.h"

namespace imaging {

namespace {

struct TDeleteDC {
  void operator()(HDC dc) const { DeleteDC(dc); }
};
using TDCHandle = std::unique_ptr<std::remove_pointer_t<HDC>, TDeleteDC>;

struct TDeleteObject {
  void operator()(HGDIOBJ object) const { DeleteObject(object); }
};
using TGdiObject = std::unique_ptr<std::remove_pointer_t<HGDIOBJ>, TDeleteObject>;

// Selects an object into a DC for the lifetime of the guard.
class TSelection {
 public:
  TSelection(HDC dc, HGDIOBJ object) : dc_(dc), old_(SelectObject(dc, object)) {}
  TSelection(const TSelection&) = delete;
  TSelection& operator=(const TSelection&) = delete;
  ~TSelection() {
    if (old_ != nullptr && old_ != HGDI_ERROR)
      SelectObject(dc_, old_);
  }

 private:
  HDC dc_;
  HGDIOBJ old_;
};

// Sets the stretch mode for the lifetime of the guard.
class TStretchMode {
 public:
  TStretchMode(HDC dc, bool high_speed)
      : dc_(dc), old_(SetStretchBltMode(dc, high_speed ? COLORONCOLOR : HALFTONE)) {
    if (!high_speed)
      SetBrushOrgEx(dc, 0, 0, &old_origin_);
    restore_origin_ = !high_speed;
  }
  TStretchMode(const TStretchMode&) = delete;
  TStretchMode& operator=(const TStretchMode&) = delete;
  ~TStretchMode() {
    if (restore_origin_)
      SetBrushOrgEx(dc_, old_origin_.x, old_origin_.y, nullptr);
    if (old_ != 0)
      SetStretchBltMode(dc_, old_);
  }

 private:
  HDC dc_;
  int old_;
  POINT old_origin_{};
  bool restore_origin_ = false;
};

// A top-down 32-bit DIB header of `width` x `height` pixels.
BITMAPINFO TopDownInfo(LONG width, LONG height) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  return info;
}

int RoundToInt(float value) {
  return static_cast<int>(std::lround(value));
}

bool AllOpaque(const TBitmapData& data, int x, int y, int width, int height) {
  for (int row = y; row < y + height; ++row) {
    const std::uint8_t* pixel = data.GetPixelAddr(x, row);
    for (int col = 0; col < width; ++col, pixel += 4) {
      if (pixel[3] != 0xFF)
        return false;
    }
  }
  return true;
}

}  // namespace

void TGdiCanvas::DrawBitmap(TBitmap& bitmap, const TRectF& src, const TRectF& dst, float opacity,
                            bool high_speed) {
  if (bitmap.IsEmpty() || src.IsEmpty() || dst.IsEmpty() || !(opacity > 0))
    return;
  TBitmapMapping mapping(bitmap, TMapAccess::Read);
  if (!mapping.Mapped() || mapping.Data().PixelFormat() != TPixelFormat::BGRA)
    return;
  const TBitmapData& data = mapping.Data();

  // Whole pixels, the source cut to the bitmap.
  const int sx = std::clamp(RoundToInt(src.Left), 0, data.Width());
  const int sy = std::clamp(RoundToInt(src.Top), 0, data.Height());
  const int sw = std::clamp(RoundToInt(src.Right), 0, data.Width()) - sx;
  const int sh = std::clamp(RoundToInt(src.Bottom), 0, data.Height()) - sy;
  const int dx = RoundToInt(dst.Left);
  const int dy = RoundToInt(dst.Top);
  const int dw = RoundToInt(dst.Right) - dx;
  const int dh = RoundToInt(dst.Bottom) - dy;
  if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0)
    return;

  TStretchMode mode(dc_, high_speed);
  if (opacity >= 1 && (bitmap.Opaque() || AllOpaque(data, sx, sy, sw, sh)) && data.Pitch % 4 == 0) {
    // Straight from the mapped memory: the DIB starts at the first source row, so the source
    // rectangle's top is 0 whatever the DIB orientation rules make of it.
    const BITMAPINFO info = TopDownInfo(data.Pitch / 4, sh);
    StretchDIBits(dc_, dx, dy, dw, dh, sx, 0, sw, sh, data.GetScanline(sy), &info, DIB_RGB_COLORS,
                  SRCCOPY);
    covered_.push_back(RECT{dx, dy, dx + dw, dy + dh});
    return;
  }
  FillBackground();

  const BITMAPINFO info = TopDownInfo(sw, sh);
  void* bits = nullptr;
  TGdiObject section(CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
  if (!section || bits == nullptr)
    return;
  auto* out = static_cast<std::uint8_t*>(bits);
  const std::size_t row_bytes = static_cast<std::size_t>(sw) * 4;
  for (int row = 0; row < sh; ++row) {
    std::memcpy(out + static_cast<std::size_t>(row) * row_bytes, data.GetPixelAddr(sx, sy + row),
                row_bytes);
  }
  TDCHandle memory_dc(CreateCompatibleDC(dc_));
  if (!memory_dc)
    return;
  TSelection selection(memory_dc.get(), section.get());
  BLENDFUNCTION blend{};
  blend.BlendOp = AC_SRC_OVER;
  blend.SourceConstantAlpha = static_cast<BYTE>(std::lround(std::min(opacity, 1.0f) * 255));
  blend.AlphaFormat = AC_SRC_ALPHA;
  GdiAlphaBlend(dc_, dx, dy, dw, dh, memory_dc.get(), 0, 0, sw, sh, blend);
}

void TGdiCanvas::SetBackground(const RECT& area, HBRUSH brush) {
  background_ = area;
  brush_ = brush;
  covered_.clear();
  background_pending_ = true;
}

void TGdiCanvas::FillBackground() {
  if (!background_pending_)
    return;
  background_pending_ = false;
  const int saved = SaveDC(dc_);
  for (const RECT& rect : covered_)
    ExcludeClipRect(dc_, rect.left, rect.top, rect.right, rect.bottom);
  FillRect(dc_, &background_, brush_);
  if (saved != 0)
    RestoreDC(dc_, saved);
}

void TGdiCanvas::DrawDashRect(const TRectF& rect, float opacity) {
  if (rect.IsEmpty() || !(opacity > 0))
    return;
  FillBackground();
  TGdiObject pen(CreatePen(PS_DOT, 1, RGB(0, 0, 0)));
  if (!pen)
    return;
  TSelection pen_selection(dc_, pen.get());
  TSelection brush_selection(dc_, GetStockObject(NULL_BRUSH));
  Rectangle(dc_, RoundToInt(rect.Left), RoundToInt(rect.Top), RoundToInt(rect.Right),
            RoundToInt(rect.Bottom));
}

}  // namespace imaging
