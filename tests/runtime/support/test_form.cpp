#include "runtime/support/test_form.h"

namespace runtime_test {

TTestForm::~TTestForm() {
  if (log_ != nullptr)
    log_->push_back("destroy " + caption_);
}

void TTestForm::UpdateActions() {
  ++update_count_;
  UpdateLog().push_back(caption_);
}

std::vector<std::string>& TTestForm::UpdateLog() {
  static std::vector<std::string> log;
  return log;
}

}  // namespace runtime_test
