#pragma once

#include <QImage>
#include <string>

#include "imaging/control/rect_f.h"

namespace e2e {

// How a one-line label of the program with `text` looks on the screen: rendered here by a QLabel
// with the program's label settings, in the same Qt, fonts and display, so that the pixels are
// the program's own. Also gives the size the program's label takes for it. Given a `width`
// (logical pixels) narrower than the text, the label is that wide and shows the text shortened
// in the middle, as the program's label does.
QImage RenderedLabel(const std::string& text, int width = -1);

// The part `rect` of `image`.
QImage Crop(const QImage& image, const imaging::TRectF& rect);

// Whether the screenshot shows a label with `text` at `top_left` (client coordinates).
bool ShowsLabel(const QImage& screenshot, float left, float top, const std::string& text);

}  // namespace e2e
