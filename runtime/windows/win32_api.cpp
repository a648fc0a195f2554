#include "runtime/windows/win32_api.h"

#include "runtime/windows/system_library.h"

namespace runtime {

namespace {

class TSystemWin32Api final : public IWin32Api {
 public:
  BOOL PeekMessageW(MSG* msg, HWND wnd, UINT filter_min, UINT filter_max, UINT remove) override {
    return ::PeekMessageW(msg, wnd, filter_min, filter_max, remove);
  }
  BOOL TranslateMessage(const MSG* msg) override { return ::TranslateMessage(msg); }
  LRESULT DispatchMessageW(const MSG* msg) override { return ::DispatchMessageW(msg); }
  BOOL WaitMessage() override { return ::WaitMessage(); }
  void PostQuitMessage(int exit_code) override { ::PostQuitMessage(exit_code); }
  BOOL PostMessageW(HWND wnd, UINT msg, WPARAM wparam, LPARAM lparam) override {
    return ::PostMessageW(wnd, msg, wparam, lparam);
  }
  UINT_PTR SetTimer(HWND wnd, UINT_PTR id, UINT elapse_ms, TIMERPROC proc) override {
    return ::SetTimer(wnd, id, elapse_ms, proc);
  }
  BOOL KillTimer(HWND wnd, UINT_PTR id) override { return ::KillTimer(wnd, id); }
  DWORD TimeGetTime() override {
    // The multimedia library is loaded on the first call, not at the program's start: few
    // runs ask for the time at all. Kept loaded to the end of the process.
    using TTimeGetTime = DWORD(WINAPI*)();
    static const auto time_get_time = [] {
      HMODULE library = LoadSystemLibrary(L"winmm.dll");
      return library == nullptr ? nullptr
                                : reinterpret_cast<TTimeGetTime>(reinterpret_cast<void*>(
                                      GetProcAddress(library, "timeGetTime")));
    }();
    return time_get_time != nullptr ? time_get_time() : GetTickCount();
  }
  int MessageBoxIndirectW(const MSGBOXPARAMSW* params) override {
    return ::MessageBoxIndirectW(params);
  }
  int MessageBoxW(HWND owner, const wchar_t* text, const wchar_t* caption, UINT type) override {
    return ::MessageBoxW(owner, text, caption, type);
  }
};

}  // namespace

IWin32Api& SystemWin32Api() {
  static TSystemWin32Api api;
  return api;
}

}  // namespace runtime
