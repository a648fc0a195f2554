#pragma once

#include <string>

#include "ui/controls/control.h"

namespace ui {

class ITextPeer;

// A control that shows one text on its native side (a button's caption, an edit's content, a
// label):
// the text is kept here and pushed to the peer when it changes and when the peer is made. The
// derived control's CreatePeer must return an ITextPeer. Main thread only.
class TTextControl : public TControl {
 public:
  const std::string& Text() const { return text_; }
  void SetText(const std::string& text);

 protected:
  TTextControl(float width, float height) : TControl(width, height) {}

  void PeerCreated() override;
  // Runs after SetText changed the text (and pushed it to the peer).
  virtual void TextChanged() {}
  // Records a text the native side already shows (the user typed it): nothing is pushed back.
  void TextChangedByPeer(const std::string& text) { text_ = text; }

 private:
  ITextPeer* TextPeer() const;

  std::string text_;
};

}  // namespace ui
