#pragma once

#include <windows.h>

#include <functional>
#include <string>

namespace runtime {

// The application window: a hidden top-level window that stands for the program to the
// system, carries the application title and owns error boxes when no form is active.
// Created, used and destroyed on the main thread.
class TApplicationWindow {
 public:
  // `on_destroyed` runs when something other than this object destroys the window.
  // Raises EOSError when the system refuses the window.
  TApplicationWindow(const std::string& title, std::function<void()> on_destroyed);
  TApplicationWindow(const TApplicationWindow&) = delete;
  TApplicationWindow& operator=(const TApplicationWindow&) = delete;
  ~TApplicationWindow();

  HWND Handle() const { return handle_; }
  std::string Title() const;
  void SetTitle(const std::string& title);

 private:
  static LRESULT CALLBACK WindowProc(HWND wnd, UINT msg, WPARAM wparam, LPARAM lparam);

  HWND handle_ = nullptr;
  std::function<void()> on_destroyed_;
};

}  // namespace runtime
