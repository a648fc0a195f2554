#include "ui/windows/win_dpi.h"

namespace ui {

namespace {

constexpr wchar_t kDpiProperty[] = L"CamsnapLayoutDpi";

using TGetDpiForWindow = UINT(WINAPI*)(HWND);
using TGetDpiForSystem = UINT(WINAPI*)();
using TAdjustWindowRectExForDpi = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);
using TSystemParametersInfoForDpi = BOOL(WINAPI*)(UINT, UINT, void*, UINT, UINT);

// A function of user32 by name, null when this system has none.
template <class F>
F User32(const char* name) {
  HMODULE user32 = GetModuleHandleW(L"user32.dll");
  if (user32 == nullptr)
    return nullptr;
  return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(user32, name)));
}

}  // namespace

UINT SystemDpi() {
  static const auto get_dpi_for_system = User32<TGetDpiForSystem>("GetDpiForSystem");
  if (get_dpi_for_system != nullptr)
    return get_dpi_for_system();
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
  ReleaseDC(nullptr, screen);
  return dpi > 0 ? static_cast<UINT>(dpi) : kDefaultDpi;
}

UINT WindowDpi(HWND wnd) {
  if (wnd == nullptr)
    return SystemDpi();
  HWND root = GetAncestor(wnd, GA_ROOT);
  if (root == nullptr)
    root = wnd;
  if (HANDLE set = GetPropW(root, kDpiProperty); set != nullptr)
    return static_cast<UINT>(reinterpret_cast<UINT_PTR>(set));
  static const auto get_dpi_for_window = User32<TGetDpiForWindow>("GetDpiForWindow");
  if (get_dpi_for_window != nullptr) {
    const UINT dpi = get_dpi_for_window(wnd);
    if (dpi != 0)
      return dpi;
  }
  return SystemDpi();
}

float WindowScale(HWND wnd) {
  return static_cast<float>(WindowDpi(wnd)) / static_cast<float>(kDefaultDpi);
}

void SetLayoutDpi(HWND top_level, UINT dpi) {
  if (dpi == 0)
    RemovePropW(top_level, kDpiProperty);
  else
    SetPropW(top_level, kDpiProperty, reinterpret_cast<HANDLE>(static_cast<UINT_PTR>(dpi)));
}

void AdjustWindowRectForDpi(RECT& rect, DWORD style, DWORD ex_style, UINT dpi) {
  static const auto adjust = User32<TAdjustWindowRectExForDpi>("AdjustWindowRectExForDpi");
  if (adjust != nullptr && adjust(&rect, style, FALSE, ex_style, dpi))
    return;
  AdjustWindowRectEx(&rect, style, FALSE, ex_style);
}

bool MessageFontForDpi(LOGFONTW& font, UINT dpi) {
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof(metrics);
  static const auto for_dpi = User32<TSystemParametersInfoForDpi>("SystemParametersInfoForDpi");
  if (for_dpi != nullptr &&
      for_dpi(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0, dpi) != FALSE) {
    font = metrics.lfMessageFont;
    return true;
  }
  if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0))
    return false;
  // The system's font is for its own DPI: scaled to the one asked for.
  font = metrics.lfMessageFont;
  font.lfHeight = MulDiv(font.lfHeight, static_cast<int>(dpi), static_cast<int>(SystemDpi()));
  return true;
}

}  // namespace ui
