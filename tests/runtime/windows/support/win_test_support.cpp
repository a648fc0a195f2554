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
