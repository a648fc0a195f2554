#pragma once

namespace imaging {

// A point in logical units.
struct TPointF {
  float X = 0;
  float Y = 0;

  bool operator==(const TPointF&) const = default;
};

// An axis-aligned rectangle in logical units: Left/Top inclusive, Right/Bottom exclusive.
// A rectangle whose Right < Left or Bottom < Top is empty.
struct TRectF {
  float Left = 0;
  float Top = 0;
  float Right = 0;
  float Bottom = 0;

  TRectF() = default;
  TRectF(float left, float top, float right, float bottom)
      : Left(left), Top(top), Right(right), Bottom(bottom) {}

  float Width() const { return Right - Left; }
  float Height() const { return Bottom - Top; }
  bool IsEmpty() const { return !(Right > Left) || !(Bottom > Top); }

  // Moves the rectangle by (dx, dy), keeping its size.
  void Offset(float dx, float dy);
  // Moves the rectangle so that its top left corner is (0, 0).
  void NormalizeToOrigin() { Offset(-Left, -Top); }
  // Every coordinate rounded to the nearest whole number, halves to the even neighbour.
  TRectF Round() const;
  // Every coordinate multiplied by `factor`.
  TRectF Scaled(float factor) const;

  // Shrinks this rectangle, aspect kept, so that it fits `bounds` (never enlarging it), then
  // centres it in `bounds`. When bounds' width times height is 0 the rectangle is left as it
  // is. Returns the ratio used (size / bounds size, the larger of the two axes).
  float Fit(const TRectF& bounds);

  bool operator==(const TRectF&) const = default;
};

// Rounds to the nearest whole number; a value exactly halfway goes to the even neighbour.
float RoundHalfEven(float value);

// `rect` moved to the origin, then centred in `bounds` by whole units (offsets rounded half to
// even) and moved by bounds' top left corner. The size is kept.
TRectF RectCenter(TRectF rect, const TRectF& bounds);

// The common part of `a` and `b`; an empty rectangle at a's top left when they do not meet.
TRectF IntersectRect(const TRectF& a, const TRectF& b);

// The top left corner of a control of `width` x `height` centred in `area` as the parent's
// centre alignment places it: offsets truncated toward 0. A control larger than the area gets
// negative offsets and reaches past the area's edges.
TPointF AlignCenterPosition(const TRectF& area, float width, float height);

}  // namespace imaging
