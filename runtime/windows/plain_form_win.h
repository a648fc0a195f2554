#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "runtime/custom_form.h"

namespace runtime {

// A plain, empty top-level Win32 window as a form. Activation makes it the screen's active
// form; closing it when it is the application's main form ends the application (other forms
// are only hidden). An Exception escaping the handling of one of its messages is reported
// through Application->HandleException with the exception as sender. Main thread only.
class TPlainFormWin final : public TCustomForm {
 public:
  explicit TPlainFormWin(std::string caption);
  ~TPlainFormWin() override;

  std::string_view ClassName() const override { return "TPlainFormWin"; }

  // Builds the window on first use (EOSError when the system refuses it) and shows it.
  void Show() override;
  TNativeWindow WindowHandle() const override { return handle_; }
  std::string Caption() const override { return caption_; }
  // Also retitles the application window when this is the main form.
  void SetCaption(const std::string& caption);

  // Called on each activation (after the form became the active one); may raise.
  void SetOnActivate(std::function<void()> handler) { on_activate_ = std::move(handler); }

 private:
  static LRESULT CALLBACK WindowProc(HWND wnd, UINT msg, WPARAM wparam, LPARAM lparam);
  LRESULT HandleWindowMessage(UINT msg, WPARAM wparam, LPARAM lparam);
  void CreateHandle();

  std::string caption_;
  HWND handle_ = nullptr;
  std::function<void()> on_activate_;
};

}  // namespace runtime
