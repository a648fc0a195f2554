#include "app/linux/support/screen_text.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <algorithm>

namespace e2e {

QImage RenderedLabel(const std::string& text) {
  QLabel label;
  label.setTextFormat(Qt::PlainText);
  label.setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label.setWordWrap(false);
  const QString q = QString::fromStdString(text);
  label.setText(q);
  label.resize(QFontMetrics(QApplication::font("QLabel")).size(Qt::TextSingleLine, q));
  return label.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

QImage Crop(const QImage& image, const imaging::TRectF& rect) {
  return image.copy(static_cast<int>(rect.Left), static_cast<int>(rect.Top),
                    static_cast<int>(rect.Width()), static_cast<int>(rect.Height()));
}

bool ShowsLabel(const QImage& screenshot, float left, float top, const std::string& text) {
  // A label longer than the window is cut at its edge.
  QImage expected = RenderedLabel(text);
  const int visible = std::min(expected.width(), screenshot.width() - static_cast<int>(left));
  expected = expected.copy(0, 0, visible, expected.height());
  const QImage shown = Crop(screenshot, {left, top, left + static_cast<float>(visible),
                                         top + static_cast<float>(expected.height())});
  return shown == expected;
}

}  // namespace e2e
