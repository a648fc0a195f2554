#pragma once

#include <string_view>

#include "imaging/control/canvas.h"

class QPainter;

namespace imaging {

// The drawing canvas over a QPainter (a widget's paint event, or a QImage in tests). Bitmaps
// are drawn straight from their mapped pixels: a QImage of format ARGB32_Premultiplied (the
// bytes B, G, R, A of a little-endian 0xAARRGGBB word) over the mapped memory with the mapped
// pitch, no copy. Created, used and destroyed on the main thread during one paint.
class TQPainterCanvas : public TCanvas {
 public:
  // `painter` must be active for as long as the canvas is used (not owning).
  explicit TQPainterCanvas(QPainter& painter) : painter_(painter) {}

  std::string_view ClassName() const override { return "TQPainterCanvas"; }

  // SmoothPixmapTransform unless `high_speed`; the painter's own opacity times `opacity`. The
  // painter's state is restored afterwards.
  void DrawBitmap(TBitmap& bitmap, const TRectF& src, const TRectF& dst, float opacity,
                  bool high_speed) override;
  void DrawDashRect(const TRectF& rect, float opacity) override;

 private:
  QPainter& painter_;  // not owning
};

}  // namespace imaging
