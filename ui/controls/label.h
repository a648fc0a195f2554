#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "ui/controls/text_control.h"

namespace ui {

// A text that takes no focus. With AutoSize (and no word wrap) the label grows and shrinks to
// fit its text on one line, measured in the target's label font whenever the text changes, when
// its native side is made and when its parent realigns, but no further than its parent's right
// edge: the native side draws a longer text shortened in the middle and offers the whole text
// as its tool tip (the text itself stays whole). Default size 120 x 17. Main thread only.
class TLabel : public TTextControl {
 public:
  TLabel() : TTextControl(120, 17) {}

  std::string_view ClassName() const override { return "TLabel"; }

  bool AutoSize() const { return auto_size_; }
  void SetAutoSize(bool auto_size);
  bool WordWrap() const { return word_wrap_; }
  void SetWordWrap(bool word_wrap);

 protected:
  std::unique_ptr<IControlPeer> CreatePeer(IWidgetSet& widget_set, IControlPeer& parent) override;
  void PeerCreated() override;
  void TextChanged() override { FitText(); }
  void ParentRealigned() override {
    if (Peer() != nullptr)
      FitText();
  }

 private:
  void FitText();

  bool auto_size_ = false;
  bool word_wrap_ = true;
};

}  // namespace ui
