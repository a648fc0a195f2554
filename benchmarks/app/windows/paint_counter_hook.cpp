// A message hook that preview_bench_win sets on the program's main thread: the system loads
// this DLL into the program and calls the hook for every message the thread takes from its
// queue. Each WM_PAINT taken for a picture control (window class "TImageWin") is one paint of
// the preview; the count lives in a named shared memory block of the benchmark's making,
// "Local\camsnap-paints-PID" (PID the program's process id), one LONG.
#include <windows.h>

#include <string>

namespace {

// The hooked thread only (the program's main thread) calls the hook: no lock needed here.
LONG* counter = nullptr;
HANDLE counter_mapping = nullptr;
HWND last_window = nullptr;
bool last_is_picture = false;

LONG* Counter() {
  if (counter == nullptr) {
    const std::wstring name = L"Local\\camsnap-paints-" + std::to_wstring(GetCurrentProcessId());
    counter_mapping = OpenFileMappingW(FILE_MAP_WRITE, FALSE, name.c_str());
    if (counter_mapping != nullptr)
      counter = static_cast<LONG*>(MapViewOfFile(counter_mapping, FILE_MAP_WRITE, 0, 0, 0));
  }
  return counter;
}

bool IsPicture(HWND window) {
  if (window != last_window) {
    wchar_t name[32] = {};
    last_window = window;
    last_is_picture = GetClassNameW(window, name, 32) > 0 && std::wstring(name) == L"TImageWin";
  }
  return last_is_picture;
}

}  // namespace

extern "C" __declspec(dllexport) LRESULT CALLBACK
    PaintCounterHook(int code, WPARAM wparam, LPARAM lparam) {
  if (code == HC_ACTION && wparam == PM_REMOVE) {
    const auto* msg = reinterpret_cast<const MSG*>(lparam);
    if (msg->message == WM_PAINT && IsPicture(msg->hwnd)) {
      if (LONG* count = Counter())
        InterlockedIncrement(count);
    }
  }
  return CallNextHookEx(nullptr, code, wparam, lparam);
}

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_DETACH) {
    if (counter != nullptr)
      UnmapViewOfFile(counter);
    if (counter_mapping != nullptr)
      CloseHandle(counter_mapping);
  }
  return TRUE;
}
