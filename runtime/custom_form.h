#pragma once

#include <string>
#include <vector>

#include "runtime/component.h"
#include "runtime/native_window.h"

namespace runtime {

// A top-level window as the runtime sees it. The window framework (or a platform's plain
// window) supplies the native side. Main thread only.
class TCustomForm : public TComponent {
 public:
  TCustomForm();
  ~TCustomForm() override;

  std::string_view ClassName() const override { return "TCustomForm"; }

  // Builds the native window if needed and shows it.
  virtual void Show() = 0;
  // The native window (HWND on Windows, QWidget* with Qt); null before it exists.
  virtual TNativeWindow WindowHandle() const = 0;
  virtual std::string Caption() const = 0;
  // Hook of the window framework's actions; the runtime calls it from its action updates.
  virtual void UpdateActions() {}

  bool Active() const;
};

// The list of top-level forms and which one is active. Main thread only.
class TScreen {
 public:
  int FormCount() const { return static_cast<int>(forms_.size()); }
  TCustomForm* Form(int index) const { return forms_[static_cast<size_t>(index)]; }
  TCustomForm* ActiveForm() const { return active_form_; }
  // Set by the platform when a form gains activation; null clears it.
  void SetActiveForm(TCustomForm* form) { active_form_ = form; }

  void AddForm(TCustomForm* form);
  void RemoveForm(TCustomForm* form);

 private:
  std::vector<TCustomForm*> forms_;     // not owning: the application owns the forms
  TCustomForm* active_form_ = nullptr;  // not owning
};

// The process-wide screen; it exists for the whole run of the program.
TScreen& Screen();

}  // namespace runtime
