#include "ui/windows/win_form_peer.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "runtime/callback_guard.h"
#include "runtime/exception.h"
#include "runtime/text.h"
#include "runtime/windows/wide_text.h"
#include "ui/forms/form.h"
#include "ui/windows/win_dpi.h"
#include "ui/windows/win_peer.h"
#include "ui/windows/win_widget_set.h"

namespace ui {

namespace {

constexpr DWORD kStyle = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
constexpr DWORD kExStyle = WS_EX_CONTROLPARENT;

int Pixels(float logical) {
  return static_cast<int>(std::lround(logical));
}

LRESULT CALLBACK FormWindowProc(HWND wnd, UINT msg, WPARAM wparam, LPARAM lparam);

class TWinFormPeer final : public IFormPeer, public IWinPeer {
 public:
  TWinFormPeer(TForm& form, TWinWidgetSet& widget_set) : form_(form), widget_set_(widget_set) {
    const wchar_t* window_class = RegisterPeerClass(L"TFormWin", &FormWindowProc);
    handle_ = CreateWindowExW(kExStyle, window_class, L"", kStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                              CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
    if (handle_ == nullptr) {
      throw runtime::EOSError(runtime::Format("CreateWindowExW(TFormWin) failed (system error %lu)",
                                              static_cast<unsigned long>(GetLastError())));
    }
    SetWindowLongPtrW(handle_, GWLP_USERDATA,
                      reinterpret_cast<LONG_PTR>(static_cast<IWinPeer*>(this)));
    SetLayoutDpi(handle_, WindowDpi(handle_));
  }
  TWinFormPeer(const TWinFormPeer&) = delete;
  TWinFormPeer& operator=(const TWinFormPeer&) = delete;
  ~TWinFormPeer() override {
    SetLayoutDpi(handle_, 0);
    SetWindowLongPtrW(handle_, GWLP_USERDATA, 0);
    DestroyWindow(handle_);
  }

  HWND Handle() const override { return handle_; }

  void SetBounds(const imaging::TRectF& /*bounds*/) override {}
  void SetEnabled(bool enabled) override { EnableWindow(handle_, enabled ? TRUE : FALSE); }
  void SetFocus() override { ::SetFocus(handle_); }
  bool HasFocus() const override { return GetFocus() == handle_; }
  void SetCaption(const std::string& caption) override {
    SetWindowTextW(handle_, runtime::Utf8ToUtf16(caption).c_str());
  }
  void SetClientSize(float width, float height) override {
    const SIZE frame = DeviceFrame(width, height);
    ::SetWindowPos(handle_, nullptr, 0, 0, frame.cx, frame.cy,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  void SetMinClientSize(float width, float height) override { min_client_ = {width, height}; }
  void SetWindowPos(float left, float top) override {
    // Desktop positions are logical pixels at the primary display's DPI.
    const float s = DesktopScale();
    ::SetWindowPos(handle_, nullptr, Pixels(left * s), Pixels(top * s), 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  imaging::TPointF FrameSize(float client_width, float client_height) const override {
    const SIZE frame = DeviceFrame(client_width, client_height);
    const float s = Scale();
    return {static_cast<float>(frame.cx) / s, static_cast<float>(frame.cy) / s};
  }
  void Show() override {
    ShowWindow(handle_, SW_SHOW);
    SetForegroundWindow(handle_);
  }
  void Hide() override { ShowWindow(handle_, SW_HIDE); }
  bool Visible() const override { return IsWindowVisible(handle_) != FALSE; }
  runtime::TNativeWindow NativeHandle() const override { return handle_; }

  // The window procedure's work for this form's window; false: let the system do its default.
  bool HandleMessage(UINT msg, WPARAM wparam, LPARAM lparam, LRESULT& result) {
    switch (msg) {
      case WM_ACTIVATE:
        if (LOWORD(wparam) == WA_INACTIVE) {
          HWND focus = GetFocus();
          if (focus != nullptr && IsChild(handle_, focus))
            saved_focus_ = focus;
          form_.PeerDeactivated();
          return false;
        } else {
          const bool minimized = HIWORD(wparam) != 0;
          form_.PeerActivated(minimized);
          if (minimized)
            return false;
          RestoreFocus();
          result = 0;
          return true;
        }
      case WM_SETFOCUS:
        RestoreFocus();
        result = 0;
        return true;
      case WM_SIZE:
        if (wparam != SIZE_MINIMIZED) {
          const float s = Scale();
          form_.PeerResized(static_cast<float>(LOWORD(lparam)) / s,
                            static_cast<float>(HIWORD(lparam)) / s);
        }
        return false;
      case WM_MOVE: {
        RECT rect{};
        GetWindowRect(handle_, &rect);
        const float s = DesktopScale();
        form_.PeerMoved(static_cast<float>(rect.left) / s, static_cast<float>(rect.top) / s);
        return false;
      }
      case WM_GETMINMAXINFO: {
        // The frame of the smallest client area the user may size the window to.
        if (min_client_.X <= 0 && min_client_.Y <= 0)
          return false;
        const SIZE frame = DeviceFrame(min_client_.X, min_client_.Y);
        auto* info = reinterpret_cast<MINMAXINFO*>(lparam);
        info->ptMinTrackSize.x = std::max(info->ptMinTrackSize.x, frame.cx);
        info->ptMinTrackSize.y = std::max(info->ptMinTrackSize.y, frame.cy);
        result = 0;
        return true;
      }
      case WM_DPICHANGED:
        DpiChanged(HIWORD(wparam), *reinterpret_cast<const RECT*>(lparam));
        result = 0;
        return true;
      case WM_CLOSE:
        // The form decides: the main form ends the loop, and the form hides its window.
        form_.PeerCloseRequested();
        result = 0;
        return true;
      case WM_COMMAND:
        return RouteCommand(wparam, lparam);
      default:
        return false;
    }
  }

 private:
  float Scale() const { return WindowScale(handle_); }
  static float DesktopScale() {
    return static_cast<float>(SystemDpi()) / static_cast<float>(kDefaultDpi);
  }
  // The window's outer size in device pixels for a client area in logical pixels.
  SIZE DeviceFrame(float client_width, float client_height) const {
    const float s = Scale();
    RECT rect{0, 0, Pixels(client_width * s), Pixels(client_height * s)};
    AdjustWindowRectForDpi(rect, kStyle, kExStyle, WindowDpi(handle_));
    return {rect.right - rect.left, rect.bottom - rect.top};
  }

  // The window lies on a display of another scale now: fonts and places for the new DPI,
  // then the system's suggested rectangle (which keeps the logical size).
  void DpiChanged(UINT dpi, const RECT& suggested) {
    if (dpi == 0)
      return;
    SetLayoutDpi(handle_, dpi);
    HFONT font = widget_set_.FontForDpi(dpi);
    EnumChildWindows(
        handle_,
        [](HWND child, LPARAM param) -> BOOL {
          if (SendMessageW(child, WM_GETFONT, 0, 0) != 0)
            SendMessageW(child, WM_SETFONT, static_cast<WPARAM>(param), FALSE);
          return TRUE;
        },
        reinterpret_cast<LPARAM>(font));
    form_.PeerScaleChanged();
    ::SetWindowPos(handle_, nullptr, suggested.left, suggested.top,
                   suggested.right - suggested.left, suggested.bottom - suggested.top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
    RedrawWindow(handle_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
  }

  void RestoreFocus() {
    if (saved_focus_ != nullptr && IsWindow(saved_focus_) && IsChild(handle_, saved_focus_) &&
        IsWindowEnabled(saved_focus_)) {
      ::SetFocus(saved_focus_);
    } else {
      form_.FocusFirst();
    }
  }

  TForm& form_;                // not owning: the form owns its peer
  TWinWidgetSet& widget_set_;  // not owning: it outlives every peer it made
  HWND handle_ = nullptr;
  HWND saved_focus_ = nullptr;
  imaging::TPointF min_client_;
};

LRESULT CALLBACK FormWindowProc(HWND wnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  auto* peer = dynamic_cast<TWinFormPeer*>(IWinPeer::FromHandle(wnd));
  if (peer == nullptr)
    return DefWindowProcW(wnd, msg, wparam, lparam);
  LRESULT result = 0;
  bool handled = false;
  runtime::GuardCallback(runtime::TCallbackSender::Exception,
                         [&] { handled = peer->HandleMessage(msg, wparam, lparam, result); });
  return handled ? result : DefWindowProcW(wnd, msg, wparam, lparam);
}

}  // namespace

std::unique_ptr<IFormPeer> MakeWinFormPeer(TForm& form, TWinWidgetSet& widget_set) {
  return std::make_unique<TWinFormPeer>(form, widget_set);
}

}  // namespace ui
