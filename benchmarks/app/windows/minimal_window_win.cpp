// The least Win32 program with one window, of the camera window's size: the baseline that the
// start-up benchmark measures the program against under Wine. With --label the window also
// shows one line of text (a static control in the system's message font), as every window with
// text pays for the system's fonts.
#include <windows.h>

#include <cstring>

namespace {

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR command_line, int show) {
  WNDCLASSW window_class{};
  window_class.lpfnWndProc = WindowProc;
  window_class.hInstance = instance;
  window_class.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
  window_class.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
  window_class.lpszClassName = L"MinimalWindow";
  if (RegisterClassW(&window_class) == 0)
    return 1;
  RECT frame{0, 0, 640, 528};
  AdjustWindowRect(&frame, WS_OVERLAPPEDWINDOW, FALSE);
  HWND window = CreateWindowExW(0, L"MinimalWindow", L"Minimal window", WS_OVERLAPPEDWINDOW,
                                CW_USEDEFAULT, CW_USEDEFAULT, frame.right - frame.left,
                                frame.bottom - frame.top, nullptr, nullptr, instance, nullptr);
  if (window == nullptr)
    return 1;
  // The label's font, deleted once the window has gone.
  struct TFont {
    HFONT handle = nullptr;
    TFont() = default;
    TFont(const TFont&) = delete;
    TFont& operator=(const TFont&) = delete;
    ~TFont() {
      if (handle != nullptr)
        DeleteObject(handle);
    }
  } font;
  if (command_line != nullptr && std::strstr(command_line, "--label") != nullptr) {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof(metrics);
    if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0) != 0)
      font.handle = CreateFontIndirectW(&metrics.lfMessageFont);
    HWND label = CreateWindowExW(0, L"STATIC", L"Select camera", WS_CHILD | WS_VISIBLE, 408, 418,
                                 120, 16, window, nullptr, instance, nullptr);
    if (label != nullptr && font.handle != nullptr)
      SendMessageW(label, WM_SETFONT, reinterpret_cast<WPARAM>(font.handle), FALSE);
  }
  ShowWindow(window, show);
  UpdateWindow(window);
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return static_cast<int>(message.wParam);
}
