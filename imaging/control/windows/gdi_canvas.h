#pragma once

#include <windows.h>

#include <string_view>
#include <vector>

#include "imaging/control/canvas.h"

namespace imaging {

// The drawing canvas over a GDI device context (a window's paint DC, or a memory DC with a DIB
// section in tests), one logical unit per device pixel. Pictures whose drawn part is fully
// opaque at full opacity (camera frames, known by TBitmap::Opaque without a look at the pixels)
// go straight from the mapped pixels through StretchDIBits, halftone or nearest-neighbour as
// the speed flag says; others are copied into a DIB section and blended with AlphaBlend
// (premultiplied alpha, opacity as constant alpha).
// Created, used and destroyed on the main thread during one paint.
class TGdiCanvas : public TCanvas {
 public:
  // `dc` must stay valid for as long as the canvas is used (not owning).
  explicit TGdiCanvas(HDC dc) : dc_(dc) {}

  std::string_view ClassName() const override { return "TGdiCanvas"; }

  void DrawBitmap(TBitmap& bitmap, const TRectF& src, const TRectF& dst, float opacity,
                  bool high_speed) override;
  // A dotted black outline; GDI pens have no opacity, so any opacity above 0 draws it fully.
  void DrawDashRect(const TRectF& rect, float opacity) override;

  // A background for `area` (device pixels) that the canvas paints where no opaque picture
  // lands: before the first drawing that blends, or at FillBackground. Without one the canvas
  // paints only what it is asked to. `brush` is borrowed.
  void SetBackground(const RECT& area, HBRUSH brush);
  // Paints what is left of the background, outside the opaque pictures drawn so far, once.
  void FillBackground();

 private:
  HDC dc_;  // not owning
  bool background_pending_ = false;
  RECT background_{};
  HBRUSH brush_ = nullptr;     // not owning
  std::vector<RECT> covered_;  // what opaque pictures have covered
};

}  // namespace imaging
