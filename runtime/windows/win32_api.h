#pragma once

#include <windows.h>

namespace runtime {

// The Win32 calls of the platform's message loop, timers, wake-up and message boxes, behind
// one narrow interface so a test can stand in a fake for the system. Each method forwards to
// the Win32 function of the same name. Main thread only, except PostMessage (any thread).
class IWin32Api {
 public:
  virtual ~IWin32Api() = default;
  virtual BOOL PeekMessageW(MSG* msg, HWND wnd, UINT filter_min, UINT filter_max, UINT remove) = 0;
  virtual BOOL TranslateMessage(const MSG* msg) = 0;
  virtual LRESULT DispatchMessageW(const MSG* msg) = 0;
  virtual BOOL WaitMessage() = 0;
  virtual void PostQuitMessage(int exit_code) = 0;
  virtual BOOL PostMessageW(HWND wnd, UINT msg, WPARAM wparam, LPARAM lparam) = 0;
  virtual UINT_PTR SetTimer(HWND wnd, UINT_PTR id, UINT elapse_ms, TIMERPROC proc) = 0;
  virtual BOOL KillTimer(HWND wnd, UINT_PTR id) = 0;
  virtual DWORD TimeGetTime() = 0;
  virtual int MessageBoxIndirectW(const MSGBOXPARAMSW* params) = 0;
  virtual int MessageBoxW(HWND owner, const wchar_t* text, const wchar_t* caption, UINT type) = 0;
};

// The real system; lives for the whole process.
IWin32Api& SystemWin32Api();

}  // namespace runtime
