#pragma once

#include <QColor>
#include <QImage>
#include <QRect>
#include <string>

namespace e2e {

// What the test cameras show, read back from the screen or from a picture file: red and green
// squares of 8 pixels (capture/linux/test_camera_pattern.h); colours within a margin of the pure
// ones, as the cameras' YUV formats round them.
bool IsPatternRed(QColor color);
bool IsPatternGreen(QColor color);

// Whether `area` of `image` shows the test pattern: nearly every pixel red or green, both
// present, and in squares (a pixel 8 below or beside a square's middle has the other colour).
bool ShowsPattern(const QImage& image, const QRect& area);

// Whether every pixel of `area` has `color`.
bool IsPlain(const QImage& image, const QRect& area, QColor color);

}  // namespace e2e
