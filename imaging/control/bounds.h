#pragma once

#include <functional>
#include <string_view>

#include "imaging/control/rect_f.h"
#include "runtime/object.h"

namespace imaging {

// Four distances (left, top, right, bottom), used as the image control's bitmap margins.
// Every write that changes a value raises OnChange once. Main thread only.
class TBounds : public runtime::TObject {
 public:
  using TNotifyEvent = std::function<void(runtime::TObject* sender)>;

  TBounds() = default;
  TBounds(const TBounds&) = delete;
  TBounds& operator=(const TBounds&) = delete;

  std::string_view ClassName() const override { return "TBounds"; }

  float Left() const { return rect_.Left; }
  float Top() const { return rect_.Top; }
  float Right() const { return rect_.Right; }
  float Bottom() const { return rect_.Bottom; }
  void SetLeft(float value) { SetRect({value, rect_.Top, rect_.Right, rect_.Bottom}); }

  // The four values as a rectangle's Left, Top, Right and Bottom.
  const TRectF& Rect() const { return rect_; }
  // Sets all four; one OnChange when any differs.
  void SetRect(const TRectF& rect);
  // Copies the values of `source` (one OnChange when any differs).
  void Assign(const TBounds& source) { SetRect(source.rect_); }
  // True when all four are 0.
  bool IsEmpty() const;

  void SetOnChange(TNotifyEvent handler) { on_change_ = std::move(handler); }

 private:
  TRectF rect_;
  TNotifyEvent on_change_;
};

}  // namespace imaging
