#pragma once

#include <vector>

#include "imaging/control/canvas.h"
#include "imaging/control/image_host.h"

namespace imaging_test {

// A canvas that only records what it is asked to draw.
class TRecordingCanvas : public imaging::TCanvas {
 public:
  struct DrawCall {
    const imaging::TBitmap* bitmap;
    imaging::TRectF src;
    imaging::TRectF dst;
    float opacity;
    bool high_speed;
  };

  void DrawBitmap(imaging::TBitmap& bitmap, const imaging::TRectF& src, const imaging::TRectF& dst,
                  float opacity, bool high_speed) override;
  void DrawDashRect(const imaging::TRectF& rect, float opacity) override;

  std::vector<DrawCall> draws;
  std::vector<imaging::TRectF> dash_rects;
};

// A host with settable scale, size, opacity and design-time flag that counts repaint
// requests.
class TFakeImageHost : public imaging::IImageHost {
 public:
  float SceneScale() const override { return scale; }
  imaging::TPointF LocalSize() const override { return size; }
  float AbsoluteOpacity() const override { return opacity; }
  void Repaint() override { ++repaints; }
  bool IsDesignTime() const override { return design_time; }

  float scale = 1.0f;
  imaging::TPointF size{319, 235};
  float opacity = 1.0f;
  bool design_time = false;
  int repaints = 0;
};

}  // namespace imaging_test
