#pragma once

#include <windows.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/windows/support/window_picture.h"

namespace e2e {

// Waits until `done` holds, looking again every 20 ms at most while the test thread's own
// windows get their messages; false when `limit` passes first. The limit only bounds a
// failure: a passing test never waits it out.
bool WaitUntil(const std::function<bool()>& done,
               std::chrono::milliseconds limit = std::chrono::seconds(30));

// The text of a window of any process, through WM_GETTEXT (the system carries it across);
// empty when the window does not answer.
std::string WindowText(HWND window);

// camera-snapshot.exe of the build (the tests' build tree holds it in app/).
std::filesystem::path BuiltProgram();

// The real Windows program, started as a person would start it (a copy of the built program
// and the virtual camera DLL in a directory of their own, so that pictures saved beside it
// stay there), and driven through window messages from the test's thread: a choice in the
// camera list is CB_SETCURSEL with the CBN_SELCHANGE the list sends its parent, a click is a
// BM_CLICK, typing is WM_CHAR, and the window is moved, activated and closed as the system
// does for a person. What it shows is read from its windows (texts, places) and the screen.
// One program per object; the object ends it (closing its window, then ending the process if
// it does not end).
class TProgramWindow {
 public:
  // Copies the program into `program_dir` and starts it there with `args`.
  TProgramWindow(const std::filesystem::path& program_dir, const std::vector<std::string>& args);
  TProgramWindow(const TProgramWindow&) = delete;
  TProgramWindow& operator=(const TProgramWindow&) = delete;
  ~TProgramWindow();

  bool Started() const { return process_ != nullptr; }
  // The program's directory as it reports it, with the separator.
  std::string ProgramDir() const { return program_dir_; }

  // Waits for the window to be shown with its caption, and finds its controls.
  bool WaitForWindow();
  HWND Window() const { return window_; }
  std::string Title() const { return WindowText(window_); }
  SIZE ClientSize() const;

  // A control of the stored layout by name (Start, ComboBox1, Label3, Image1, ...).
  HWND Control(const std::string& name) const;
  std::string Text(const std::string& name) const { return WindowText(Control(name)); }
  // The control's rectangle in the window's client coordinates.
  RECT ControlRect(const std::string& name) const;
  bool Enabled(const std::string& name) const { return IsWindowEnabled(Control(name)) != FALSE; }

  // The entries of the camera list.
  std::vector<std::string> CameraList() const;
  // Chooses the camera list's entry `entry` as a person does, and waits until it is shown.
  bool ChooseCamera(const std::string& entry);
  // A click on a button (posted, as input is: the program may open a box meanwhile).
  void Click(const std::string& button);
  // Keys typed into Edit1.
  void Type(const std::string& text);
  // The client area made `width` x `height`, as dragging the frame does (the window moved to
  // the screen's top-left corner first, so that it fits on the screen).
  void Resize(int width, int height);
  // Another window of the test takes the activation, then the program's window gets it back;
  // true once `activated` (the visible effect of the window's activation handler) holds.
  bool SwitchAwayAndBack(const std::function<bool()>& activated);
  // Another window of the test takes the activation; true once it has it.
  bool SwitchAway();
  // The program's window is made the foreground window again, as a click on its entry in the
  // task bar does; true once it is.
  bool Activate();
  // The frame's minimise and restore buttons (WM_SYSCOMMAND); true once the window is so.
  bool Minimise();
  bool Restore();
  // The close box: WM_CLOSE.
  void Close();

  // The program's error box: waits for it, reads its text and closes it with its OK button;
  // `shown` receives the text. False when no box came.
  bool TakeErrorBox(std::string* shown);
  // Whether the program shows a box (or any top-level window besides its own) now.
  bool ShowsBox() const;

  // The window's client area as the screen shows it.
  TPicture Screenshot() const;
  // The whole window, frame included, as the screen shows it, into a PNG file.
  bool SaveWindowPicture(const std::filesystem::path& file_name) const;

  // Waits for the program to end; false when it is still running after `limit`.
  bool WaitForExit(std::chrono::milliseconds limit, DWORD* exit_code = nullptr);

 private:
  HWND FindTopLevel(const wchar_t* window_class) const;
  bool FindControls();

  std::string program_dir_;
  HANDLE process_ = nullptr;
  DWORD process_id_ = 0;
  HWND window_ = nullptr;
  std::map<std::string, HWND> controls_;
};

}  // namespace e2e
