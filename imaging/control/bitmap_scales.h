#pragma once

#include <string>
#include <vector>

namespace imaging {

// A display scale for which multi-resolution bitmaps keep an item, with its name.
struct TScaleEntry {
  float scale;
  std::string name;
};

// The registered scales, in order: exactly one, 1.0 "Normal". A fixed multi-resolution bitmap
// is made with one item per entry. Constant; safe from any thread.
const std::vector<TScaleEntry>& RegisteredScales();

// The largest scale an item may have; the smallest is above 0.
inline constexpr float kMaxBitmapItemScale = 100;

// `scale` rounded to 3 decimal places.
float RoundScale(float scale);
// True when the two scales differ by no more than 0.0001.
bool SameScale(float a, float b);
// The scale written with three decimals in parentheses, e.g. "(2.000)", independent of the
// C locale's decimal separator.
std::string ScaleText(float scale);

}  // namespace imaging
