#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "ui/controls/text_control.h"

namespace ui {

// A one-line text field. Text holds what the user typed or what code set last.
// Main thread only.
class TEdit : public TTextControl {
 public:
  TEdit() : TTextControl(100, 22) {}

  std::string_view ClassName() const override { return "TEdit"; }

  bool CanFocus() const override { return true; }

  // Reported by the native side: the user changed the text to `text`.
  void PeerTextEdited(const std::string& text);

 protected:
  std::unique_ptr<IControlPeer> CreatePeer(IWidgetSet& widget_set, IControlPeer& parent) override;
};

}  // namespace ui
