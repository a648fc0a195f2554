#include "imaging/control/qt/qpainter_canvas.h"

#include <QImage>
#include <QPainter>
#include <QPen>
#include <QRectF>
#include <cmath>

#include "imaging/bitmap/bitmap.h"
#include "imaging/bitmap/bitmap_data.h"
#include "imaging/bitmap/bitmap_mapping.h"

namespace imaging {

namespace {

QRectF ToQRectF(const TRectF& r) {
  return QRectF(QPointF(r.Left, r.Top), QPointF(r.Right, r.Bottom));
}

// The whole pixels inside `area`, which a picture drawn there covers for certain.
QRect InnerPixels(const TRectF& area) {
  const int left = static_cast<int>(std::ceil(area.Left));
  const int top = static_cast<int>(std::ceil(area.Top));
  const int right = static_cast<int>(std::floor(area.Right));
  const int bottom = static_cast<int>(std::floor(area.Bottom));
  return right > left && bottom > top ? QRect(left, top, right - left, bottom - top) : QRect();
}

}  // namespace

void TQPainterCanvas::DrawBitmap(TBitmap& bitmap, const TRectF& src, const TRectF& dst,
                                 float opacity, bool high_speed) {
  if (bitmap.IsEmpty() || src.IsEmpty() || dst.IsEmpty() || !(opacity > 0))
    return;
  TBitmapMapping mapping(bitmap, TMapAccess::Read);
  if (!mapping.Mapped() || mapping.Data().PixelFormat() != TPixelFormat::BGRA)
    return;
  const TBitmapData& data = mapping.Data();
  if (bitmap.Opaque() && opacity >= 1) {
    DrawOpaque(data, src, dst, high_speed);
    return;
  }
  FillBackground();
  // Shares the mapped memory; the QImage must not outlive the mapping.
  const QImage image(data.Data, data.Width(), data.Height(), data.Pitch,
                     QImage::Format_ARGB32_Premultiplied);
  painter_.save();
  painter_.setRenderHint(QPainter::SmoothPixmapTransform, !high_speed);
  painter_.setOpacity(painter_.opacity() * (opacity < 1 ? opacity : 1));
  painter_.drawImage(ToQRectF(dst), image, ToQRectF(src));
  painter_.restore();
}

void TQPainterCanvas::DrawOpaque(const TBitmapData& data, const TRectF& src, const TRectF& dst,
                                 bool high_speed) {
  // RGB32 is the same bytes with the fourth one ignored, and the format of the window's backing
  // store: with the Source mode Qt copies (or scales) the rows in, with no blend.
  const QImage image(data.Data, data.Width(), data.Height(), data.Pitch, QImage::Format_RGB32);
  painter_.save();
  painter_.setRenderHint(QPainter::SmoothPixmapTransform, !high_speed);
  painter_.setCompositionMode(QPainter::CompositionMode_Source);
  painter_.drawImage(ToQRectF(dst), image, ToQRectF(src));
  painter_.restore();
  covered_ += InnerPixels(dst);
}

void TQPainterCanvas::SetBackground(const QRegion& region, const QBrush& brush) {
  background_ = region;
  brush_ = brush;
  covered_ = QRegion();
  background_pending_ = true;
}

void TQPainterCanvas::FillBackground() {
  if (!background_pending_)
    return;
  background_pending_ = false;
  const QRegion rest = background_.subtracted(covered_);
  if (rest.isEmpty())
    return;
  painter_.save();
  painter_.setClipRegion(rest, Qt::IntersectClip);
  painter_.fillRect(rest.boundingRect(), brush_);
  painter_.restore();
}

void TQPainterCanvas::DrawDashRect(const TRectF& rect, float opacity) {
  if (rect.IsEmpty() || !(opacity > 0))
    return;
  FillBackground();
  painter_.save();
  painter_.setOpacity(painter_.opacity() * (opacity < 1 ? opacity : 1));
  QPen pen(Qt::black);
  pen.setStyle(Qt::DashLine);
  pen.setWidthF(1);
  painter_.setPen(pen);
  painter_.setBrush(Qt::NoBrush);
  painter_.drawRect(ToQRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5));
  painter_.restore();
}

}  // namespace imaging
