#include "imaging/support/recording_canvas.h"

namespace imaging_test {

void TRecordingCanvas::DrawBitmap(imaging::TBitmap& bitmap, const imaging::TRectF& src,
                                  const imaging::TRectF& dst, float opacity, bool high_speed) {
  draws.push_back({&bitmap, src, dst, opacity, high_speed});
}

void TRecordingCanvas::DrawDashRect(const imaging::TRectF& rect, float /*opacity*/) {
  dash_rects.push_back(rect);
}

}  // namespace imaging_test
