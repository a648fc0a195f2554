#include "imaging/control/bitmap_scales.h"

#include <cmath>
#include <cstdlib>

#include "runtime/text.h"

namespace imaging {

const std::vector<TScaleEntry>& RegisteredScales() {
  static const std::vector<TScaleEntry> scales{{1.0f, "Normal"}};
  return scales;
}

float RoundScale(float scale) {
  return static_cast<float>(std::round(static_cast<double>(scale) * 1000.0) / 1000.0);
}

bool SameScale(float a, float b) {
  return std::fabs(a - b) <= 0.0001f;
}

std::string ScaleText(float scale) {
  // Three decimals, at least five characters ("0.000" already has five, so the padding never
  // shows); formatted by hand so that a locale with a decimal comma changes nothing.
  const long long milli = std::llround(static_cast<double>(scale) * 1000.0);
  const long long whole = std::llabs(milli) / 1000;
  const long long frac = std::llabs(milli) % 1000;
  return runtime::Format("(%s%lld.%03lld)", milli < 0 ? "-" : "", whole, frac);
}

}  // namespace imaging
