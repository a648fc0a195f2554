#include "imaging/control/qt/qpainter_canvas.h"

#include <QImage>
#include <QPainter>
#include <QPen>
#include <QRectF>

#include "imaging/bitmap/bitmap.h"
#include "imaging/bitmap/bitmap_data.h"
#include "imaging/bitmap/bitmap_mapping.h"

namespace imaging {

namespace {

QRectF ToQRectF(const TRectF& r) {
  return QRectF(QPointF(r.Left, r.Top), QPointF(r.Right, r.Bottom));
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
  // Shares the mapped memory; the QImage must not outlive the mapping.
  const QImage image(data.Data, data.Width(), data.Height(), data.Pitch,
                     QImage::Format_ARGB32_Premultiplied);
  painter_.save();
  painter_.setRenderHint(QPainter::SmoothPixmapTransform, !high_speed);
  painter_.setOpacity(painter_.opacity() * (opacity < 1 ? opacity : 1));
  painter_.drawImage(ToQRectF(dst), image, ToQRectF(src));
  painter_.restore();
}

void TQPainterCanvas::DrawDashRect(const TRectF& rect, float opacity) {
  if (rect.IsEmpty() || !(opacity > 0))
    return;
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
