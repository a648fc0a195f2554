#pragma once

#include <memory>
#include <string>

#include "runtime/custom_form.h"

namespace runtime {

class TPlainWidget;

// A plain, empty top-level QWidget window as a form: activation makes it the screen's active
// form; closing it while it is the main form ends the application. Main thread only.
class TPlainFormQt final : public TCustomForm {
 public:
  explicit TPlainFormQt(std::string caption);
  ~TPlainFormQt() override;

  std::string_view ClassName() const override { return "TPlainFormQt"; }

  void Show() override;
  // The QWidget*; null until Show has built it.
  TNativeWindow WindowHandle() const override;
  std::string Caption() const override { return caption_; }

 private:
  std::string caption_;
  std::unique_ptr<TPlainWidget> widget_;
};

}  // namespace runtime
