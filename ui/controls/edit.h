#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "ui/controls/control.h"

namespace ui {

class ITextPeer;

// A one-line text field. Text holds what the user typed or what code set last.
// Main thread only.
class TEdit : public TControl {
 public:
  TEdit() : TControl(100, 22) {}

  std::string_view ClassName() const override { return "TEdit"; }

  const std::string& Text() const { return text_; }
  void SetText(const std::string& text);

  bool CanFocus() const override { return true; }

  // Reported by the native side: the user changed the text to `text`.
  void PeerTextEdited(const std::string& text);

 protected:
  std::unique_ptr<IControlPeer> CreatePeer(IWidgetSet& widget_set, IControlPeer& parent) override;
  void PeerCreated() override;

 private:
  ITextPeer* TextPeer() const;

  std::string text_;
};

}  // namespace ui
