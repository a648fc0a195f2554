#pragma once

#include <windows.h>

namespace ui {

// The display scale of the Windows widget set. The program is per-monitor DPI aware (its
// manifest): a window is laid out in logical pixels of 1/96 inch, times its DPI / 96 in device
// pixels. The system's DPI functions of Windows 10 are looked up at run time, so that the
// program still starts on a system without them (at 96 DPI there). Main thread only.

inline constexpr UINT kDefaultDpi = 96;

// The DPI a window of ours is laid out at: what its top-level window was last told
// (SetLayoutDpi, from WM_DPICHANGED), else the system's DPI of the window.
UINT WindowDpi(HWND wnd);
// Device pixels per logical pixel for WindowDpi(wnd).
float WindowScale(HWND wnd);
// The DPI a top-level window is laid out at from now on; 0 removes the setting (before the
// window goes).
void SetLayoutDpi(HWND top_level, UINT dpi);
// The DPI of the primary display.
UINT SystemDpi();

// AdjustWindowRectEx for a window at `dpi` (its frame and caption at that scale).
void AdjustWindowRectForDpi(RECT& rect, DWORD style, DWORD ex_style, UINT dpi);
// The system's message font at `dpi`; false when the system does not say.
bool MessageFontForDpi(LOGFONTW& font, UINT dpi);

}  // namespace ui
