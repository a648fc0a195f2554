#include "app/linux/support/screen_picture.h"

namespace e2e {

namespace {

constexpr int kSquare = 8;

}  // namespace

bool IsPatternRed(QColor color) {
  return color.red() > 190 && color.green() < 70 && color.blue() < 70;
}

bool IsPatternGreen(QColor color) {
  return color.green() > 190 && color.red() < 70 && color.blue() < 70;
}

bool ShowsPattern(const QImage& image, const QRect& area) {
  const QRect inside = area.intersected(image.rect());
  if (inside.width() < 3 * kSquare || inside.height() < 3 * kSquare)
    return false;
  int pattern = 0;
  int red = 0;
  int total = 0;
  int squares = 0;
  int squares_checked = 0;
  for (int y = inside.top(); y <= inside.bottom(); y += 3) {
    for (int x = inside.left(); x <= inside.right(); x += 3) {
      const QColor c = image.pixelColor(x, y);
      ++total;
      if (IsPatternRed(c) || IsPatternGreen(c))
        ++pattern;
      if (IsPatternRed(c))
        ++red;
      // A pixel whose 3 x 3 neighbourhood has one colour lies well inside a square: the pixel one
      // square further down has the other colour (when it lies well inside its square too).
      if (x + 1 > inside.right() || y + kSquare + 1 > inside.bottom() || x < inside.left() + 1 ||
          y < inside.top() + 1)
        continue;
      const bool is_red = IsPatternRed(c);
      bool uniform = true;
      bool below_uniform = true;
      const bool below_red = IsPatternRed(image.pixelColor(x, y + kSquare));
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
          uniform = uniform && IsPatternRed(image.pixelColor(x + dx, y + dy)) == is_red &&
                    (IsPatternRed(image.pixelColor(x + dx, y + dy)) ||
                     IsPatternGreen(image.pixelColor(x + dx, y + dy)));
          const QColor below = image.pixelColor(x + dx, y + kSquare + dy);
          below_uniform = below_uniform && IsPatternRed(below) == below_red &&
                          (IsPatternRed(below) || IsPatternGreen(below));
        }
      }
      if (uniform && below_uniform) {
        ++squares_checked;
        if (below_red != is_red)
          ++squares;
      }
    }
  }
  return total > 0 && pattern * 10 >= total * 9 && red > 0 && red < pattern &&
         squares_checked > 10 && squares == squares_checked;
}

bool IsPlain(const QImage& image, const QRect& area, QColor color) {
  const QRect inside = area.intersected(image.rect());
  if (inside.isEmpty())
    return false;
  for (int y = inside.top(); y <= inside.bottom(); ++y) {
    for (int x = inside.left(); x <= inside.right(); ++x) {
      if (image.pixelColor(x, y) != color)
        return false;
    }
  }
  return true;
}

}  // namespace e2e
