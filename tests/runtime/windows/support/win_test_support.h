#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>

#include "runtime/windows/platform_win.h"

namespace runtime::testing {

// Pumps the platform's queue (one message per pass, sleeping in MsgWaitForMultipleObjects when
// it is empty) until `done` holds. Gives up after `max_wait_ms` of an empty queue in a row, as
// a guard against a hang only; false then.
bool PumpUntil(TPlatformWin& platform, const std::function<bool()>& done,
               DWORD max_wait_ms = 20000);

// What was read from a message box before it was closed.
struct TBoxSeen {
  bool found = false;
  HWND owner = nullptr;
  std::wstring caption;
  std::wstring text;
};

// Watches, from a platform timer that ticks inside the box's own message loop, for a
// message box of this thread; reads it and clicks its OK button once `may_close` holds.
class TBoxCloser {
 public:
  explicit TBoxCloser(TPlatformWin& platform, std::function<bool()> may_close = {},
                      std::function<void(HWND)> on_found = {});
  TBoxCloser(const TBoxCloser&) = delete;
  TBoxCloser& operator=(const TBoxCloser&) = delete;
  ~TBoxCloser();

  const TBoxSeen& Seen() const { return seen_; }

 private:
  void Tick();

  TPlatformWin& platform_;  // not owning
  std::function<bool()> may_close_;
  std::function<void(HWND)> on_found_;
  TTimerHandle timer_ = 0;
  HWND box_ = nullptr;
  TBoxSeen seen_;
};

// Closes every message box of the calling thread through hooks of that thread: when the
// system activates the box (CBT hook) a click on OK is posted to it, and when the box's own
// loop takes that message (message hook) the box, fully built by then, is read. Needs no
// timer and no platform (so it works also while the platform refuses timers, or without one).
// Records what the first box showed. One at a time.
class TBoxHook {
 public:
  TBoxHook();
  TBoxHook(const TBoxHook&) = delete;
  TBoxHook& operator=(const TBoxHook&) = delete;
  ~TBoxHook();

  const TBoxSeen& Seen() const { return seen_; }
  int Boxes() const { return boxes_; }

 private:
  static LRESULT CALLBACK ActivationHook(int code, WPARAM wparam, LPARAM lparam);
  static LRESULT CALLBACK MessageHook(int code, WPARAM wparam, LPARAM lparam);

  HHOOK activation_hook_ = nullptr;
  HHOOK message_hook_ = nullptr;
  TBoxSeen seen_;
  int boxes_ = 0;
};

// The visible dialog-class (#32770) window of the calling thread, or null.
HWND FindThreadMessageBox();
// Reads a box's owner, caption and text.
TBoxSeen ReadBox(HWND box);
// Closes a box as its OK button would.
void ClickOk(HWND box);
std::wstring WindowText(HWND wnd);

}  // namespace runtime::testing
