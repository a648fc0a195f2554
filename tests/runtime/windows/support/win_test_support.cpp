#include "runtime/windows/support/win_test_support.h"

#include <vector>

namespace runtime::testing {

bool PumpUntil(TPlatformWin& platform, const std::function<bool()>& done, DWORD max_wait_ms) {
  while (!done()) {
    if (platform.HandleMessage())
      continue;
    if (done())
      break;
    if (MsgWaitForMultipleObjects(0, nullptr, FALSE, max_wait_ms, QS_ALLINPUT) == WAIT_TIMEOUT) {
      return done();
    }
  }
  return true;
}

std::wstring WindowText(HWND wnd) {
  const int length = GetWindowTextLengthW(wnd);
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  const int copied = GetWindowTextW(wnd, text.data(), length + 1);
  text.resize(static_cast<size_t>(copied > 0 ? copied : 0));
  return text;
}

namespace {

std::wstring ClassNameOf(HWND wnd) {
  wchar_t name[64] = {};
  GetClassNameW(wnd, name, 64);
  return name;
}

BOOL CALLBACK FindBox(HWND wnd, LPARAM param) {
  if (ClassNameOf(wnd) == L"#32770" && IsWindowVisible(wnd)) {
    *reinterpret_cast<HWND*>(param) = wnd;
    return FALSE;
  }
  return TRUE;
}

BOOL CALLBACK CollectStaticText(HWND wnd, LPARAM param) {
  if (ClassNameOf(wnd) == L"Static") {
    std::wstring text = WindowText(wnd);
    if (!text.empty())
      *reinterpret_cast<std::wstring*>(param) = text;
  }
  return TRUE;
}

}  // namespace

HWND FindThreadMessageBox() {
  HWND box = nullptr;
  EnumThreadWindows(GetCurrentThreadId(), &FindBox, reinterpret_cast<LPARAM>(&box));
  return box;
}

TBoxSeen ReadBox(HWND box) {
  TBoxSeen seen;
  seen.found = true;
  seen.owner = GetWindow(box, GW_OWNER);
  seen.caption = WindowText(box);
  EnumChildWindows(box, &CollectStaticText, reinterpret_cast<LPARAM>(&seen.text));
  return seen;
}

void ClickOk(HWND box) {
  HWND ok = GetDlgItem(box, IDOK);
  if (ok != nullptr) {
    SendMessageW(ok, BM_CLICK, 0, 0);
  } else {
    PostMessageW(box, WM_COMMAND, IDOK, 0);
  }
}

namespace {

TBoxHook* current_box_hook = nullptr;  // not owning: the one live hook of the test thread

}  // namespace

TBoxHook::TBoxHook() {
  current_box_hook = this;
  activation_hook_ =
      SetWindowsHookExW(WH_CBT, &TBoxHook::ActivationHook, nullptr, GetCurrentThreadId());
  message_hook_ =
      SetWindowsHookExW(WH_GETMESSAGE, &TBoxHook::MessageHook, nullptr, GetCurrentThreadId());
}

TBoxHook::~TBoxHook() {
  if (message_hook_ != nullptr)
    UnhookWindowsHookEx(message_hook_);
  if (activation_hook_ != nullptr)
    UnhookWindowsHookEx(activation_hook_);
  current_box_hook = nullptr;
}

namespace {

bool IsDialogBox(HWND wnd) {
  wchar_t name[64] = {};
  GetClassNameW(wnd, name, 64);
  return std::wstring(name) == L"#32770";
}

}  // namespace

LRESULT CALLBACK TBoxHook::ActivationHook(int code, WPARAM wparam, LPARAM lparam) {
  TBoxHook* self = current_box_hook;
  if (code == HCBT_ACTIVATE && self != nullptr && IsDialogBox(reinterpret_cast<HWND>(wparam))) {
    PostMessageW(reinterpret_cast<HWND>(wparam), WM_COMMAND, IDOK, 0);
  }
  return CallNextHookEx(self != nullptr ? self->activation_hook_ : nullptr, code, wparam, lparam);
}

LRESULT CALLBACK TBoxHook::MessageHook(int code, WPARAM wparam, LPARAM lparam) {
  TBoxHook* self = current_box_hook;
  const auto* msg = reinterpret_cast<const MSG*>(lparam);
  if (code == HC_ACTION && wparam == PM_REMOVE && self != nullptr && msg->message == WM_COMMAND &&
      msg->wParam == IDOK && IsDialogBox(msg->hwnd)) {
    if (self->boxes_++ == 0)
      self->seen_ = ReadBox(msg->hwnd);
  }
  return CallNextHookEx(self != nullptr ? self->message_hook_ : nullptr, code, wparam, lparam);
}

TBoxCloser::TBoxCloser(TPlatformWin& platform, std::function<bool()> may_close,
                       std::function<void(HWND)> on_found)
    : platform_(platform), may_close_(std::move(may_close)), on_found_(std::move(on_found)) {
  timer_ = platform_.CreateTimer(10, [this] { Tick(); });
}

TBoxCloser::~TBoxCloser() {
  if (timer_ != 0)
    platform_.DestroyTimer(timer_);
}

void TBoxCloser::Tick() {
  if (box_ == nullptr || !IsWindow(box_)) {
    box_ = FindThreadMessageBox();
    if (box_ == nullptr)
      return;
    seen_ = ReadBox(box_);
    if (on_found_)
      on_found_(box_);
  }
  if (may_close_ && !may_close_())
    return;
  ClickOk(box_);
  box_ = nullptr;
}

}  // namespace runtime::testing
