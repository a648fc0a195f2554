// The runtime's contract suite on the Windows platform, with the real system under Wine.
#include "runtime/contract/runtime_contract.h"
#include "runtime/platform.h"
#include "runtime/windows/platform_win.h"
#include "runtime/windows/support/win_test_support.h"
#include "runtime/windows/wide_text.h"

namespace {

// The real system, with the quit requests counted on their way to it.
class TCountingWin32Api final : public runtime::IWin32Api {
 public:
  BOOL PeekMessageW(MSG* msg, HWND wnd, UINT filter_min, UINT filter_max, UINT remove) override {
    return system_.PeekMessageW(msg, wnd, filter_min, filter_max, remove);
  }
  BOOL TranslateMessage(const MSG* msg) override { return system_.TranslateMessage(msg); }
  LRESULT DispatchMessageW(const MSG* msg) override { return system_.DispatchMessageW(msg); }
  BOOL WaitMessage() override { return system_.WaitMessage(); }
  void PostQuitMessage(int exit_code) override {
    ++quit_requests;
    system_.PostQuitMessage(exit_code);
  }
  BOOL PostMessageW(HWND wnd, UINT msg, WPARAM wparam, LPARAM lparam) override {
    return system_.PostMessageW(wnd, msg, wparam, lparam);
  }
  UINT_PTR SetTimer(HWND wnd, UINT_PTR id, UINT elapse_ms, TIMERPROC proc) override {
    return system_.SetTimer(wnd, id, elapse_ms, proc);
  }
  BOOL KillTimer(HWND wnd, UINT_PTR id) override { return system_.KillTimer(wnd, id); }
  DWORD TimeGetTime() override { return system_.TimeGetTime(); }
  int MessageBoxIndirectW(const MSGBOXPARAMSW* params) override {
    return system_.MessageBoxIndirectW(params);
  }
  int MessageBoxW(HWND owner, const wchar_t* text, const wchar_t* caption, UINT type) override {
    return system_.MessageBoxW(owner, text, caption, type);
  }

  int quit_requests = 0;  // main thread only

 private:
  runtime::IWin32Api& system_ = runtime::SystemWin32Api();
};

class TWinContractTarget final : public runtime_contract::TContractTarget {
 public:
  std::unique_ptr<runtime::TPlatform> CreatePlatform() override {
    runtime::InitComModule();
    return std::make_unique<runtime::TPlatformWin>(api_);
  }
  int QuitRequests(runtime::TPlatform&) override { return api_.quit_requests; }
  std::unique_ptr<runtime::TCustomForm> CreatePlainForm(const std::string& caption) override {
    return runtime::CreatePlainForm(caption);
  }
  std::optional<std::string> OpenErrorBoxText() override {
    HWND box = runtime::testing::FindThreadMessageBox();
    if (box == nullptr)
      return std::nullopt;
    const runtime::testing::TBoxSeen seen = runtime::testing::ReadBox(box);
    if (seen.caption != L"Error")
      return std::nullopt;
    return runtime::Utf16ToUtf8(seen.text);
  }
  void CloseErrorBox() override {
    HWND box = runtime::testing::FindThreadMessageBox();
    if (box != nullptr)
      runtime::testing::ClickOk(box);
  }
  bool TimerExists(runtime::TPlatform& platform, runtime::TTimerHandle handle) override {
    auto* win = dynamic_cast<runtime::TPlatformWin*>(&platform);
    return win != nullptr && win->TimerData().Contains(handle);
  }

 private:
  TCountingWin32Api api_;  // outlives the platform: the suite destroys the platform first
};

}  // namespace

RUNTIME_CONTRACT_INSTANTIATE(Win32, [] { return std::make_unique<TWinContractTarget>(); });
