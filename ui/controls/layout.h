#pragma once

#include <memory>
#include <string_view>

#include "ui/controls/control.h"

namespace ui {

// An invisible panel that holds other controls. It takes no focus itself; its children take
// their place in the focus order at its tab position. Main thread only.
class TLayout : public TControl {
 public:
  TLayout() : TControl(120, 100) {}

  std::string_view ClassName() const override { return "TLayout"; }

 protected:
  std::unique_ptr<IControlPeer> CreatePeer(IWidgetSet& widget_set, IControlPeer& parent) override;
};

}  // namespace ui
