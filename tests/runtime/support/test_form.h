#pragma once

#include <string>
#include <vector>

#include "runtime/custom_form.h"

namespace runtime_test {

// A form with a made-up native window (an address inside the form, never dereferenced):
// counts Show and UpdateActions and records its destruction in an optional log. Main thread
// only.
class TTestForm : public runtime::TCustomForm {
 public:
  explicit TTestForm(std::string caption = "form", std::vector<std::string>* log = nullptr)
      : caption_(std::move(caption)), log_(log) {}
  ~TTestForm() override;

  std::string_view ClassName() const override { return "TTestForm"; }
  void Show() override { ++show_count_; }
  runtime::TNativeWindow WindowHandle() const override {
    return reinterpret_cast<runtime::TNativeWindow>(const_cast<char*>(&window_tag_));
  }
  std::string Caption() const override { return caption_; }
  void UpdateActions() override;

  int ShowCount() const { return show_count_; }
  int UpdateCount() const { return update_count_; }

  // Every UpdateActions call of every test form, in order: "caption".
  static std::vector<std::string>& UpdateLog();

 private:
  std::string caption_;
  std::vector<std::string>* log_;  // not owning
  int show_count_ = 0;
  int update_count_ = 0;
  char window_tag_ = 0;  // its address is the made-up window
};

}  // namespace runtime_test
