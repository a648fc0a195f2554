#pragma once

#include <windows.h>

#include "runtime/method.h"

namespace runtime {

// One window message as a hidden utility window hands it to its handler; the handler sets
// Result.
struct TMessage {
  UINT Msg;
  WPARAM WParam;
  LPARAM LParam;
  LRESULT Result;
};

using TWndMethod = TMethod<TMessage&>;

// Makes a hidden top-level window of the class "TPUtilWindow" (WS_EX_TOOLWINDOW, WS_POPUP,
// empty title, position and size 0) whose procedure hands every message to `method`. Raises
// EOSError when the system refuses the class or the window. Main thread; the window belongs
// to the calling thread and receives messages posted from any thread.
HWND AllocateHWnd(TWndMethod method);
// Destroys a window made by AllocateHWnd; null does nothing.
void DeallocateHWnd(HWND wnd);

// Owns a window made by AllocateHWnd and deallocates it on destruction. Main thread.
class TUtilWindow {
 public:
  explicit TUtilWindow(TWndMethod method) : handle_(AllocateHWnd(method)) {}
  TUtilWindow(const TUtilWindow&) = delete;
  TUtilWindow& operator=(const TUtilWindow&) = delete;
  ~TUtilWindow() { DeallocateHWnd(handle_); }

  HWND Handle() const { return handle_; }

 private:
  HWND handle_;
};

}  // namespace runtime
