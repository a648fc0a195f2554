#pragma once

#include <QBrush>
#include <QImage>
#include <QRegion>
#include <string_view>

#include "imaging/control/canvas.h"

class QPainter;

namespace imaging {

struct TBitmapData;

// The drawing canvas over a QPainter (a widget's paint event, or a QImage in tests). Bitmaps
// are drawn straight from their mapped pixels: a QImage of format ARGB32_Premultiplied (the
// bytes B, G, R, A of a little-endian 0xAARRGGBB word) over the mapped memory with the mapped
// pitch, no copy; an opaque bitmap at full opacity as RGB32 with the Source composition mode,
// which copies its rows into the target instead of blending them. An opaque bitmap drawn smaller
// (a camera frame fitted into the window) is scaled down bilinearly by libyuv, at the target's
// device pixels, into a scratch picture that is then copied in unscaled: Qt's own scaled draw
// samples the same way but costs several times the processor time, on its own thread pool.
// Created, used and destroyed on the main thread during one paint.
class TQPainterCanvas : public TCanvas {
 public:
  // `painter` must be active for as long as the canvas is used (not owning). `scaled` (not
  // owning, may be null) is the scratch picture of a downscaled draw, kept by the caller between
  // paints so that a preview allocates it once; without it each such draw makes its own.
  explicit TQPainterCanvas(QPainter& painter, QImage* scaled = nullptr)
      : scaled_(scaled), painter_(painter) {}

  std::string_view ClassName() const override { return "TQPainterCanvas"; }

  // SmoothPixmapTransform unless `high_speed`; the painter's own opacity times `opacity`. The
  // painter's state is restored afterwards.
  void DrawBitmap(TBitmap& bitmap, const TRectF& src, const TRectF& dst, float opacity,
                  bool high_speed) override;
  void DrawDashRect(const TRectF& rect, float opacity) override;

  // A background for `region` (device-independent pixels of the painter) that the canvas
  // paints where no opaque picture lands: before the first drawing that blends, or at
  // FillBackground. Without one the canvas paints only what it is asked to.
  void SetBackground(const QRegion& region, const QBrush& brush);
  // Paints what is left of the background, outside the opaque pictures drawn so far, once.
  void FillBackground();

 private:
  void DrawOpaque(const TBitmapData& data, const TRectF& src, const TRectF& dst, bool high_speed);
  // The smooth downscaled draw of an opaque bitmap at whole source pixels onto a target that
  // is only translated and scaled, through a device that adds at most a translation and a
  // uniform scale; false (nothing drawn, nothing scaled) for any other draw.
  bool DrawScaledDown(const TBitmapData& data, const TRectF& src, const TRectF& dst);

  bool background_pending_ = false;
  QRegion background_;  // where the background goes
  QBrush brush_;
  QRegion covered_;  // whole pixels that opaque pictures have covered
  QImage* scaled_;   // not owning; null: a draw's own

  QPainter& painter_;  // not owning
};

}  // namespace imaging
