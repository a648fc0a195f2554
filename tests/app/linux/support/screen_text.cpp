#include "app/linux/support/screen_text.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>

namespace e2e {

QImage RenderedLabel(const std::string& text, int width) {
  QLabel label;
  label.setTextFormat(Qt::PlainText);
  label.setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label.setWordWrap(false);
  const QString q = QString::fromStdString(text);
  const QFontMetrics metrics(QApplication::font("QLabel"));
  QSize size = metrics.size(Qt::TextSingleLine, q);
  if (width >= 0 && width < size.width()) {
    size.setWidth(width);
    label.setText(metrics.elidedText(q, Qt::ElideMiddle, width));
  } else {
    label.setText(q);
  }
  label.resize(size);
  return label.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

QImage Crop(const QImage& image, const imaging::TRectF& rect) {
  return image.copy(static_cast<int>(rect.Left), static_cast<int>(rect.Top),
                    static_cast<int>(rect.Width()), static_cast<int>(rect.Height()));
}

bool ShowsLabel(const QImage& screenshot, float left, float top, const std::string& text) {
  // A label longer than the window ends at its edge and shows the text shortened in the middle.
  QImage expected = RenderedLabel(text);
  const int room = screenshot.width() - static_cast<int>(left);
  if (expected.width() > room) {
    const qreal scale = expected.devicePixelRatio();
    expected = RenderedLabel(text, static_cast<int>(static_cast<qreal>(room) / scale));
  }
  const QImage shown = Crop(screenshot, {left, top, left + static_cast<float>(expected.width()),
                                         top + static_cast<float>(expected.height())});
  return shown == expected;
}

}  // namespace e2e
