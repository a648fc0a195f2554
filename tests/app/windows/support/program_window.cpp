#include "app/windows/support/program_window.h"

#include <cmath>
#include <cwchar>
#include <utility>

#include "app/camera/camera_form_layout.h"
#include "app/support/wait_serving.h"
#include "runtime/windows/wide_text.h"
#include "ui/forms/form_layout.h"

namespace e2e {

namespace {

// A sent message's longest wait: the program answers at once unless it hangs.
constexpr UINT kAnswerLimitMs = 10000;

LRESULT Send(HWND window, UINT msg, WPARAM wparam, LPARAM lparam) {
  DWORD_PTR result = 0;
  if (SendMessageTimeoutW(window, msg, wparam, lparam, SMTO_NORMAL, kAnswerLimitMs, &result) == 0)
    return -1;
  return static_cast<LRESULT>(result);
}

std::wstring ClassName(HWND window) {
  wchar_t name[256] = {};
  GetClassNameW(window, name, 256);
  // A class of the common controls 6 may carry its version ("6.0.0.0!Button").
  const wchar_t* bang = std::wcsrchr(name, L'!');
  return bang != nullptr ? std::wstring(bang + 1) : std::wstring(name);
}

bool SameClass(HWND window, const wchar_t* window_class) {
  return _wcsicmp(ClassName(window).c_str(), window_class) == 0;
}

// The window class the Windows widget set gives a control of the stored layout.
const wchar_t* ClassOf(ui::TControlKind kind) {
  switch (kind) {
    case ui::TControlKind::Layout:
      return L"TLayoutWin";
    case ui::TControlKind::Button:
      return L"Button";
    case ui::TControlKind::ComboBox:
      return L"ComboBox";
    case ui::TControlKind::Edit:
      return L"Edit";
    case ui::TControlKind::Label:
      return L"Static";
    case ui::TControlKind::Image:
      return L"TImageWin";
  }
  return L"";
}

std::vector<HWND> Descendants(HWND window) {
  std::vector<HWND> found;
  EnumChildWindows(
      window,
      [](HWND child, LPARAM list) {
        reinterpret_cast<std::vector<HWND>*>(list)->push_back(child);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

// The top-left corner of `window` in its parent's client coordinates.
POINT PlaceInParent(HWND window) {
  RECT rect{};
  GetWindowRect(window, &rect);
  POINT corner{rect.left, rect.top};
  MapWindowPoints(nullptr, GetParent(window), &corner, 1);
  return corner;
}

// The test's own top-level window that takes the activation from the program.
HWND OtherWindow() {
  static HWND other = nullptr;
  if (other != nullptr && IsWindow(other))
    return other;
  WNDCLASSW cls{};
  cls.lpfnWndProc = DefWindowProcW;
  cls.hInstance = GetModuleHandleW(nullptr);
  cls.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  cls.lpszClassName = L"CamsnapTestOtherWindow";
  RegisterClassW(&cls);
  other = CreateWindowExW(0, cls.lpszClassName, L"Another program", WS_OVERLAPPEDWINDOW, 0, 0, 160,
                          60, nullptr, nullptr, cls.hInstance, nullptr);
  return other;
}

std::wstring Quoted(const std::wstring& text) {
  return L"\"" + text + L"\"";
}

}  // namespace

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  // The test's own windows get their messages while the program works.
  return WaitServing(done, limit, [] {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
  });
}

std::string WindowText(HWND window) {
  if (window == nullptr)
    return {};
  const LRESULT length = Send(window, WM_GETTEXTLENGTH, 0, 0);
  if (length < 0)
    return {};
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  const LRESULT copied =
      Send(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
  text.resize(copied > 0 ? static_cast<std::size_t>(copied) : 0);
  return runtime::Utf16ToUtf8(text);
}

std::filesystem::path BuiltProgram() {
  // This test is <build>/tests/app/windows/NAME.exe.
  wchar_t self[MAX_PATH * 4] = {};
  GetModuleFileNameW(nullptr, self, MAX_PATH * 4);
  return std::filesystem::path(self).parent_path().parent_path().parent_path().parent_path() /
         "app" / "camera-snapshot.exe";
}

TProgramWindow::TProgramWindow(const std::filesystem::path& program_dir,
                               const std::vector<std::string>& args) {
  std::filesystem::create_directories(program_dir);
  const std::filesystem::path built = BuiltProgram();
  const std::filesystem::path program = program_dir / built.filename();
  std::filesystem::copy_file(built, program, std::filesystem::copy_options::overwrite_existing);
  std::filesystem::copy_file(built.parent_path() / "virtual_camera.dll",
                             program_dir / "virtual_camera.dll",
                             std::filesystem::copy_options::overwrite_existing);
  program_dir_ = program_dir.string() + "\\";

  std::wstring command = Quoted(program.wstring());
  for (const std::string& arg : args)
    command += L" " + runtime::Utf8ToUtf16(arg);
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION info{};
  if (CreateProcessW(program.wstring().c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                     program_dir.wstring().c_str(), &startup, &info)) {
    CloseHandle(info.hThread);
    process_ = info.hProcess;
    process_id_ = info.dwProcessId;
  }
}

TProgramWindow::~TProgramWindow() {
  if (process_ == nullptr)
    return;
  if (WaitForSingleObject(process_, 0) == WAIT_TIMEOUT) {
    if (window_ != nullptr)
      Close();
    if (!WaitForExit(std::chrono::seconds(10))) {
      TerminateProcess(process_, 1);
      WaitForSingleObject(process_, 10000);
    }
  }
  CloseHandle(process_);
}

HWND TProgramWindow::FindTopLevel(const wchar_t* window_class) const {
  struct TSearch {
    DWORD process_id;
    const wchar_t* window_class;
    HWND found;
  } search{process_id_, window_class, nullptr};
  EnumWindows(
      [](HWND window, LPARAM param) {
        auto* s = reinterpret_cast<TSearch*>(param);
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        if (owner != s->process_id || !IsWindowVisible(window) ||
            (s->window_class != nullptr && !SameClass(window, s->window_class))) {
          return TRUE;
        }
        s->found = window;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

bool TProgramWindow::WaitForWindow() {
  if (process_ == nullptr)
    return false;
  const bool shown = WaitUntil([this] {
    window_ = FindTopLevel(L"TFormWin");
    return window_ != nullptr && Title() == "Web camera and capture.";
  });
  return shown && FindControls();
}

bool TProgramWindow::FindControls() {
  const std::vector<HWND> children = Descendants(window_);
  // The window's display scale, told by the panel's height (128 logical pixels).
  float scale = 1;
  for (HWND child : children) {
    if (SameClass(child, ClassOf(ui::TControlKind::Layout))) {
      RECT panel{};
      GetWindowRect(child, &panel);
      scale = static_cast<float>(panel.bottom - panel.top) / 128.0f;
    }
  }
  for (const ui::TControlLayout& control : app::CameraFormLayout().controls) {
    std::vector<HWND> candidates;
    for (HWND child : children) {
      if (SameClass(child, ClassOf(control.kind)))
        candidates.push_back(child);
    }
    HWND chosen = candidates.size() == 1 ? candidates.front() : nullptr;
    // Buttons and the fixed labels by their text, the others (whose stored texts the first
    // activation replaces) by their place in the panel.
    for (HWND candidate : candidates) {
      if (chosen != nullptr)
        break;
      if (!control.text.empty() && WindowText(candidate) == control.text)
        chosen = candidate;
    }
    for (HWND candidate : candidates) {
      if (chosen != nullptr)
        break;
      const POINT at = PlaceInParent(candidate);
      if (at.x == std::lround(control.left * scale) && at.y == std::lround(control.top * scale))
        chosen = candidate;
    }
    if (chosen == nullptr)
      return false;
    controls_[std::string(control.name)] = chosen;
  }
  return true;
}

SIZE TProgramWindow::ClientSize() const {
  RECT rect{};
  GetClientRect(window_, &rect);
  return {rect.right - rect.left, rect.bottom - rect.top};
}

HWND TProgramWindow::Control(const std::string& name) const {
  const auto found = controls_.find(name);
  return found != controls_.end() ? found->second : nullptr;
}

RECT TProgramWindow::ControlRect(const std::string& name) const {
  RECT rect{};
  GetWindowRect(Control(name), &rect);
  MapWindowPoints(nullptr, window_, reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

std::vector<std::string> TProgramWindow::CameraList() const {
  HWND list = Control("ComboBox1");
  std::vector<std::string> entries;
  const LRESULT count = Send(list, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    const LRESULT length = Send(list, CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0);
    std::wstring text(static_cast<std::size_t>(std::max<LRESULT>(length, 0)) + 1, L'\0');
    const LRESULT copied =
        Send(list, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text.data()));
    text.resize(copied > 0 ? static_cast<std::size_t>(copied) : 0);
    entries.push_back(runtime::Utf16ToUtf8(text));
  }
  return entries;
}

bool TProgramWindow::ChooseCamera(const std::string& entry) {
  const std::vector<std::string> entries = CameraList();
  int index = -1;
  for (std::size_t i = 0; i < entries.size() && index < 0; ++i) {
    if (entries[i] == entry)
      index = static_cast<int>(i);
  }
  if (index < 0)
    return false;
  // What the list does when a person picks an entry: it selects it and tells its parent.
  HWND list = Control("ComboBox1");
  Send(list, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
  Send(GetParent(list), WM_COMMAND,
       MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID(list)), CBN_SELCHANGE),
       reinterpret_cast<LPARAM>(list));
  return Send(list, CB_GETCURSEL, 0, 0) == index;
}

void TProgramWindow::Click(const std::string& button) {
  PostMessageW(Control(button), BM_CLICK, 0, 0);
}

void TProgramWindow::Type(const std::string& text) {
  HWND edit = Control("Edit1");
  Send(edit, EM_SETSEL, static_cast<WPARAM>(-1), -1);
  for (wchar_t unit : runtime::Utf8ToUtf16(text))
    Send(edit, WM_CHAR, unit, 1);
}

void TProgramWindow::Resize(int width, int height) {
  RECT frame{0, 0, width, height};
  AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongPtrW(window_, GWL_STYLE)), FALSE,
                     static_cast<DWORD>(GetWindowLongPtrW(window_, GWL_EXSTYLE)));
  // Moved to the screen's corner first, so that the larger window still fits on the screen.
  SetWindowPos(window_, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
               SWP_NOZORDER | SWP_NOACTIVATE);
}

bool TProgramWindow::SwitchAway() {
  HWND other = OtherWindow();
  ShowWindow(other, SW_SHOWNOACTIVATE);
  // The display's focus events may take the foreground back once more: then it is asked again,
  // as a person clicks again.
  return WaitUntil(
      [&] {
        if (GetForegroundWindow() != other)
          SetForegroundWindow(other);
        return GetForegroundWindow() == other;
      },
      std::chrono::seconds(10));
}

bool TProgramWindow::Activate() {
  return WaitUntil(
      [&] {
        if (GetForegroundWindow() != window_)
          SetForegroundWindow(window_);
        return GetForegroundWindow() == window_;
      },
      std::chrono::seconds(10));
}

bool TProgramWindow::SwitchAwayAndBack(const std::function<bool()>& activated) {
  // The program's own reaction tells that it was activated; the system's foreground may still
  // move with the display's focus events, so a switch that did not reach the program is made
  // again, as a person would.
  bool back = false;
  for (int attempt = 0; attempt < 5 && !back; ++attempt) {
    if (!SwitchAway())
      continue;
    back = WaitUntil(
        [&] {
          if (GetForegroundWindow() != window_)
            SetForegroundWindow(window_);
          return activated();
        },
        std::chrono::seconds(5));
  }
  ShowWindow(OtherWindow(), SW_HIDE);
  return back;
}

bool TProgramWindow::Minimise() {
  PostMessageW(window_, WM_SYSCOMMAND, SC_MINIMIZE, 0);
  return WaitUntil([&] { return IsIconic(window_) != FALSE; });
}

bool TProgramWindow::Restore() {
  PostMessageW(window_, WM_SYSCOMMAND, SC_RESTORE, 0);
  return WaitUntil([&] { return IsIconic(window_) == FALSE; });
}

void TProgramWindow::Close() {
  PostMessageW(window_, WM_CLOSE, 0, 0);
}

bool TProgramWindow::ShowsBox() const {
  return FindTopLevel(L"#32770") != nullptr;
}

bool TProgramWindow::TakeErrorBox(std::string* shown) {
  HWND box = nullptr;
  if (!WaitUntil([&] { return (box = FindTopLevel(L"#32770")) != nullptr; }))
    return false;
  std::string text;
  HWND ok = nullptr;
  for (HWND child : Descendants(box)) {
    if (SameClass(child, L"Static")) {
      const std::string part = WindowText(child);
      if (!part.empty())
        text += (text.empty() ? "" : "\n") + part;
    } else if (SameClass(child, L"Button") && GetDlgCtrlID(child) == IDOK) {
      ok = child;
    }
  }
  if (shown != nullptr)
    *shown = WindowText(box) + ": " + text;
  if (ok != nullptr)
    PostMessageW(ok, BM_CLICK, 0, 0);
  return WaitUntil([&] { return IsWindow(box) == FALSE; });
}

TPicture TProgramWindow::Screenshot() const {
  RECT rect{};
  GetClientRect(window_, &rect);
  MapWindowPoints(window_, nullptr, reinterpret_cast<POINT*>(&rect), 2);
  return ScreenPicture(rect);
}

bool TProgramWindow::SaveWindowPicture(const std::filesystem::path& file_name) const {
  std::filesystem::create_directories(file_name.parent_path());
  RECT rect{};
  GetWindowRect(window_, &rect);
  return SavePng(ScreenPicture(rect), file_name.wstring());
}

bool TProgramWindow::WaitForExit(std::chrono::milliseconds limit, DWORD* exit_code) {
  if (process_ == nullptr ||
      !WaitUntil([this] { return WaitForSingleObject(process_, 0) == WAIT_OBJECT_0; }, limit)) {
    return false;
  }
  if (exit_code != nullptr)
    GetExitCodeProcess(process_, exit_code);
  return true;
}

}  // namespace e2e
