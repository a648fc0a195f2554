#pragma once

#include <string_view>

#include "imaging/control/rect_f.h"
#include "runtime/object.h"

namespace imaging {

class TBitmap;

// A drawing surface that controls paint onto: the operations the image control needs. Made,
// used and destroyed on the main thread, for the duration of one paint.
class TCanvas : public runtime::TObject {
 public:
  std::string_view ClassName() const override { return "TCanvas"; }

  // Draws the part `src` of `bitmap` (in bitmap pixels) into `dst` (in logical units), the
  // pixels' premultiplied alpha blended over what is there, scaled by `opacity` (0 to 1). An
  // opaque bitmap (TBitmap::Opaque) at full opacity replaces what is there instead, without a
  // blend.
  // `high_speed` asks for nearest-neighbour sampling instead of interpolation. An empty bitmap,
  // an empty source or destination, or an opacity of 0 draws nothing. The bitmap is mapped for
  // reading while it is drawn, so it is taken by non-const reference; its pixels are not changed.
  virtual void DrawBitmap(TBitmap& bitmap, const TRectF& src, const TRectF& dst, float opacity,
                          bool high_speed) = 0;

  // A dashed one-unit outline just inside `rect`: the design-time marker of a control's bounds.
  virtual void DrawDashRect(const TRectF& rect, float opacity) = 0;
};

}  // namespace imaging
