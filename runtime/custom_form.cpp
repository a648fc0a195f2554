#include "runtime/custom_form.h"

#include <algorithm>

namespace runtime {

TCustomForm::TCustomForm() {
  Screen().AddForm(this);
}

TCustomForm::~TCustomForm() {
  Screen().RemoveForm(this);
}

bool TCustomForm::Active() const {
  return Screen().ActiveForm() == this;
}

void TScreen::AddForm(TCustomForm* form) {
  forms_.push_back(form);
}

void TScreen::RemoveForm(TCustomForm* form) {
  forms_.erase(std::remove(forms_.begin(), forms_.end(), form), forms_.end());
  if (active_form_ == form)
    active_form_ = nullptr;
}

TScreen& Screen() {
  static TScreen screen;
  return screen;
}

}  // namespace runtime
