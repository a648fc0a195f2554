#include "runtime/windows/support/fake_win32_api.h"

#include <algorithm>

namespace runtime::testing {

BOOL TFakeWin32Api::PeekMessageW(MSG* msg, HWND /*wnd*/, UINT /*filter_min*/, UINT /*filter_max*/,
                                 UINT remove) {
  if (on_peek)
    on_peek();
  if (queue.empty())
    return FALSE;
  *msg = queue.front();
  if (remove & PM_REMOVE)
    queue.pop_front();
  return TRUE;
}

BOOL TFakeWin32Api::TranslateMessage(const MSG* msg) {
  translated.push_back(msg->message);
  return FALSE;
}

LRESULT TFakeWin32Api::DispatchMessageW(const MSG* msg) {
  dispatched.push_back(msg->message);
  if (on_dispatch)
    on_dispatch(*msg);
  return 0;
}

BOOL TFakeWin32Api::WaitMessage() {
  ++wait_count;
  return TRUE;
}

void TFakeWin32Api::PostQuitMessage(int exit_code) {
  quit_codes.push_back(exit_code);
}

BOOL TFakeWin32Api::PostMessageW(HWND wnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  std::lock_guard<std::mutex> lock(mutex_);
  posted_.push_back({wnd, msg, wparam, lparam, GetCurrentThreadId()});
  return TRUE;
}

std::vector<TFakeWin32Api::TPosted> TFakeWin32Api::Posted() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return posted_;
}

UINT_PTR TFakeWin32Api::SetTimer(HWND /*wnd*/, UINT_PTR /*id*/, UINT elapse_ms, TIMERPROC proc) {
  timer_intervals.push_back(elapse_ms);
  timer_procs.push_back(proc);
  if (timer_ids.empty())
    return next_timer_id++;
  const UINT_PTR id = timer_ids.front();
  timer_ids.pop_front();
  return id;
}

BOOL TFakeWin32Api::KillTimer(HWND /*wnd*/, UINT_PTR id) {
  killed.push_back(id);
  return std::find(kill_refused.begin(), kill_refused.end(), id) == kill_refused.end();
}

int TFakeWin32Api::MessageBoxIndirectW(const MSGBOXPARAMSW* params) {
  indirect_boxes.push_back({params->hwndOwner, params->lpszText, params->lpszCaption,
                            static_cast<UINT>(params->dwStyle), params->dwContextHelpId});
  return IDOK;
}

int TFakeWin32Api::MessageBoxW(HWND owner, const wchar_t* text, const wchar_t* caption, UINT type) {
  plain_boxes.push_back({owner, text, caption, type, 0});
  return IDOK;
}

}  // namespace runtime::testing
