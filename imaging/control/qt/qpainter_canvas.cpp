#include "imaging/control/qt/qpainter_canvas.h"

#include <QImage>
#include <QPainter>
#include <QPen>
#include <QRectF>
#include <QTransform>
#include <cmath>
#include <cstdint>

#include <libyuv/scale_argb.h>

#include "imaging/bitmap/bitmap.h"
#include "imaging/bitmap/bitmap_data.h"
#include "imaging/bitmap/bitmap_mapping.h"

namespace imaging {

namespace {

QRectF ToQRectF(const TRectF& r) {
  return QRectF(QPointF(r.Left, r.Top), QPointF(r.Right, r.Bottom));
}

// The device pixels whose centres lie inside [from, to): Qt's rule for a filled edge.
int FirstPixel(double from) {
  return static_cast<int>(std::ceil(from - 0.5));
}

// `value` as a whole number, when it is one.
bool Whole(float value, int& whole) {
  whole = static_cast<int>(value);
  return static_cast<float>(whole) == value;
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

bool TQPainterCanvas::DrawScaledDown(const TBitmapData& data, const TRectF& src,
                                     const TRectF& dst) {
  int src_left = 0;
  int src_top = 0;
  int src_right = 0;
  int src_bottom = 0;
  if (!Whole(src.Left, src_left) || !Whole(src.Top, src_top) || !Whole(src.Right, src_right) ||
      !Whole(src.Bottom, src_bottom) || src_left < 0 || src_top < 0 || src_right > data.Width() ||
      src_bottom > data.Height())
    return false;
  const QTransform device = painter_.deviceTransform();
  if (device.type() > QTransform::TxScale || device.m11() <= 0 || device.m22() <= 0)
    return false;
  // What the device adds below the caller's own transform: a widget's offset in its window and
  // the display scale, and the whole transform of a painter a widget is rendered through. The
  // scaled picture is placed unscaled only through a plain, uniform scale; any other is left
  // to Qt before anything is scaled here.
  painter_.save();
  painter_.resetTransform();
  const QTransform base = painter_.deviceTransform();
  painter_.restore();
  if (base.type() > QTransform::TxScale || base.m11() <= 0 || base.m11() != base.m22())
    return false;
  const QRectF target = device.mapRect(ToQRectF(dst));
  const int left = FirstPixel(target.left());
  const int top = FirstPixel(target.top());
  const int width = FirstPixel(target.right()) - left;
  const int height = FirstPixel(target.bottom()) - top;
  const int src_width = src_right - src_left;
  const int src_height = src_bottom - src_top;
  // Only a real reduction: a copy at the same size, or an enlargement, stays with Qt.
  if (width <= 0 || height <= 0 || width > src_width || height > src_height ||
      (width == src_width && height == src_height))
    return false;
  QImage own;
  QImage& scaled = scaled_ != nullptr ? *scaled_ : own;
  if (scaled.width() != width || scaled.height() != height ||
      scaled.format() != QImage::Format_RGB32)
    scaled = QImage(width, height, QImage::Format_RGB32);
  if (scaled.isNull())
    return false;
  const std::uint8_t* from = data.GetPixelAddr(src_left, src_top);
  if (libyuv::ARGBScale(from, data.Pitch, src_width, src_height, scaled.bits(),
                        static_cast<int>(scaled.bytesPerLine()), width, height,
                        libyuv::kFilterBilinear) != 0)
    return false;
  // Placed at whole device pixels, without the caller's own transform: with the device's scale
  // on the picture, Qt copies its rows without scaling them again.
  painter_.save();
  painter_.resetTransform();
  scaled.setDevicePixelRatio(base.m11());
  painter_.setCompositionMode(QPainter::CompositionMode_Source);
  painter_.drawImage(base.inverted().map(QPointF(left, top)), scaled);
  painter_.restore();
  return true;
}

void TQPainterCanvas::DrawOpaque(const TBitmapData& data, const TRectF& src, const TRectF& dst,
                                 bool high_speed) {
  if (!high_speed && DrawScaledDown(data, src, dst)) {
    covered_ += InnerPixels(dst);
    return;
  }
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
