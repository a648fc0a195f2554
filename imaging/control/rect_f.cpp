#include "imaging/control/rect_f.h"

#include <algorithm>
#include <cmath>

namespace imaging {

void TRectF::Offset(float dx, float dy) {
  Left += dx;
  Right += dx;
  Top += dy;
  Bottom += dy;
}

TRectF TRectF::Round() const {
  return {RoundHalfEven(Left), RoundHalfEven(Top), RoundHalfEven(Right), RoundHalfEven(Bottom)};
}

TRectF TRectF::Scaled(float factor) const {
  return {Left * factor, Top * factor, Right * factor, Bottom * factor};
}

float TRectF::Fit(const TRectF& bounds) {
  const float bw = bounds.Width();
  const float bh = bounds.Height();
  if (bw * bh == 0)
    return 1;
  const float rw = Width() / bw;
  const float rh = Height() / bh;
  const float ratio = rw > rh ? rw : rh;
  TRectF sized(0, 0, Width(), Height());
  if (!(ratio < 1))
    sized = TRectF(0, 0, Width() / ratio, Height() / ratio);
  *this = RectCenter(sized, bounds);
  return ratio;
}

float RoundHalfEven(float value) {
  // Independent of the floating-point environment's rounding mode.
  const float floor_value = std::floor(value);
  const float diff = value - floor_value;
  if (diff < 0.5f)
    return floor_value;
  if (diff > 0.5f)
    return floor_value + 1;
  return std::fmod(floor_value, 2.0f) == 0 ? floor_value : floor_value + 1;
}

TRectF RectCenter(TRectF rect, const TRectF& bounds) {
  rect.NormalizeToOrigin();
  rect.Offset(RoundHalfEven((bounds.Width() - rect.Width()) / 2),
              RoundHalfEven((bounds.Height() - rect.Height()) / 2));
  rect.Offset(bounds.Left, bounds.Top);
  return rect;
}

TRectF IntersectRect(const TRectF& a, const TRectF& b) {
  TRectF r(std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
           std::min(a.Bottom, b.Bottom));
  if (r.IsEmpty())
    return TRectF(a.Left, a.Top, a.Left, a.Top);
  return r;
}

TPointF AlignCenterPosition(const TRectF& area, float width, float height) {
  return {area.Left + std::trunc((area.Width() - width) / 2),
          area.Top + std::trunc((area.Height() - height) / 2)};
}

}  // namespace imaging
