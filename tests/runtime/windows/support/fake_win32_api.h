#pragma once

#include <windows.h>

#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "runtime/windows/win32_api.h"

namespace runtime::testing {

// Stands in for the system's message queue, timers, clock and boxes, and records the calls.
// Main thread, except PostMessageW (any thread; guarded by mutex_).
class TFakeWin32Api final : public IWin32Api {
 public:
  struct TPosted {
    HWND wnd;
    UINT msg;
    WPARAM wparam;
    LPARAM lparam;
    DWORD thread_id;
  };
  struct TBox {
    HWND owner;
    std::wstring text;
    std::wstring caption;
    UINT style;
    DWORD_PTR help_context;
  };

  BOOL PeekMessageW(MSG* msg, HWND wnd, UINT filter_min, UINT filter_max, UINT remove) override;
  BOOL TranslateMessage(const MSG* msg) override;
  LRESULT DispatchMessageW(const MSG* msg) override;
  BOOL WaitMessage() override;
  void PostQuitMessage(int exit_code) override;
  BOOL PostMessageW(HWND wnd, UINT msg, WPARAM wparam, LPARAM lparam) override;
  UINT_PTR SetTimer(HWND wnd, UINT_PTR id, UINT elapse_ms, TIMERPROC proc) override;
  BOOL KillTimer(HWND wnd, UINT_PTR id) override;
  DWORD TimeGetTime() override { return time_ms; }
  int MessageBoxIndirectW(const MSGBOXPARAMSW* params) override;
  int MessageBoxW(HWND owner, const wchar_t* text, const wchar_t* caption, UINT type) override;

  std::vector<TPosted> Posted() const;

  // The queue PeekMessageW hands out, front first.
  std::deque<MSG> queue;
  // Runs inside every PeekMessageW before it looks at the queue, as the system delivers
  // messages sent to the thread there (may raise).
  std::function<void()> on_peek;
  std::vector<UINT> translated;  // message numbers
  std::vector<UINT> dispatched;
  // Runs inside DispatchMessageW (may raise).
  std::function<void(const MSG&)> on_dispatch;
  int wait_count = 0;
  std::vector<int> quit_codes;
  // SetTimer: the ids it returns, in order (0 = refuse); when used up, counts on from 1000.
  std::deque<UINT_PTR> timer_ids;
  UINT_PTR next_timer_id = 1000;
  std::vector<UINT> timer_intervals;
  std::vector<TIMERPROC> timer_procs;
  std::vector<UINT_PTR> killed;
  std::vector<UINT_PTR> kill_refused;  // ids whose KillTimer fails
  DWORD time_ms = 0;
  std::vector<TBox> indirect_boxes;
  std::vector<TBox> plain_boxes;

 private:
  mutable std::mutex mutex_;
  std::vector<TPosted> posted_;  // guarded by mutex_
};

}  // namespace runtime::testing
