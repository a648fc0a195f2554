#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QImage>
#include <QWidget>

#include "imaging/control/rect_f.h"
#include "support/linux/run_command.h"

namespace e2e {

using testsupport::RunCommand;
using testsupport::TCommandResult;

// Waits until `done` holds, looking again whenever `step` returns (or every 20 ms); false when
// `limit` passes first. The limit only bounds a failure: a passing test never waits it out.
bool WaitUntil(const std::function<bool()>& done,
               std::chrono::milliseconds limit = std::chrono::seconds(20));

// A window of the test process that takes the activation from the program (made on first use);
// destroyed before the test's QApplication goes.
QWidget& OtherWindow();
void DestroyOtherWindow();

// The real program, started as a person would start it (a copy of the built program in a
// directory of its own, so that pictures saved beside it stay there), on the X display of the
// test, and driven through X input events: mouse clicks at the controls' places, typed keys,
// the window manager's resizing and closing. What it shows is read back from the screen.
// One program per object; the object ends it (closing its window, then killing it if it does
// not end).
class TProgramWindow {
 public:
  // Copies the program into `program_dir` and starts it there with `args`.
  TProgramWindow(const std::filesystem::path& program_dir, std::vector<std::string> args);
  TProgramWindow(const TProgramWindow&) = delete;
  TProgramWindow& operator=(const TProgramWindow&) = delete;
  ~TProgramWindow();

  // The program's directory as it reports it, with the separator.
  std::string ProgramDir() const;

  // Waits for the window to be shown; false when it is not shown in time.
  bool WaitForWindow();
  const std::string& WindowId() const { return window_; }
  std::string Title();
  // The client area's size.
  imaging::TPointF ClientSize();

  // The display scale the program was started with (QT_SCALE_FACTOR of the test's environment):
  // device pixels per logical pixel.
  float Scale() const { return scale_; }
  // A control of the stored layout by name, at the window's current client size: its rectangle
  // in client coordinates, in device pixels (the bottom panel follows the window's height).
  imaging::TRectF ControlRect(const std::string& name);
  void Click(const std::string& control);
  void ClickAt(float x, float y);
  // Keys to the focused control (xdotool key names: "Return", "Down", "ctrl+a").
  void Key(const std::string& keys);
  void Type(const std::string& text);
  // Chooses entry `index` of the camera list with the keyboard, as a user would.
  void ChooseCamera(int index);
  void Resize(int client_width, int client_height);
  // Another window takes the activation, then this one gets it back; true once `activated`
  // (the visible effect of the window's activation handler) holds.
  bool SwitchAwayAndBack(const std::function<bool()>& activated);
  // The window manager's close key.
  void Close();

  // The text of Edit1, read through the clipboard as a user could copy it (a marker typed at its
  // end is copied with it, then removed again).
  std::string EditText();
  // The error box of the program: waits for it, tells which of `candidates` it shows (compared
  // on the screen with a box made here with that text) and closes it with its OK button's key.
  // -1 when no box came or it shows none of them.
  int TakeErrorBox(const std::vector<std::string>& candidates);

  // The window's client area as on the screen.
  QImage Screenshot();
  // The window with its frame as on the screen, into a PNG file.
  void SaveWindowPicture(const std::string& file_name);

  // Waits for the program to end; false when it is still running after `limit`.
  bool WaitForExit(std::chrono::milliseconds limit, int* exit_status = nullptr);
  pid_t Pid() const { return pid_; }

 private:
  std::filesystem::path program_;
  pid_t pid_ = -1;
  bool exited_ = false;
  int exit_status_ = 0;
  std::string window_;
  float scale_ = 1;
};

}  // namespace e2e
