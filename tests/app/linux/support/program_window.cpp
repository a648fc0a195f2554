#include "app/linux/support/program_window.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <algorithm>
#include <thread>

#include "app/camera/camera_form_layout.h"
#include "app/support/wait_serving.h"
#include "ui/forms/form_layout.h"

extern char** environ;

namespace e2e {

namespace {

std::vector<char*> Argv(std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (std::string& arg : args)
    argv.push_back(arg.data());
  argv.push_back(nullptr);
  return argv;
}

std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
    text.pop_back();
  return text;
}

}  // namespace

namespace {
std::unique_ptr<QWidget>& OtherWindowSlot() {
  static std::unique_ptr<QWidget> other;
  return other;
}
}  // namespace

QWidget& OtherWindow() {
  std::unique_ptr<QWidget>& other = OtherWindowSlot();
  if (!other) {
    other = std::make_unique<QWidget>();
    other->setWindowTitle("Another program");
    other->setGeometry(0, 0, 160, 60);
  }
  return *other;
}

void DestroyOtherWindow() {
  OtherWindowSlot().reset();
}

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  // Our own window's events go on while the program works.
  return WaitServing(done, limit, [] { QTest::qWait(20); });
}

TProgramWindow::TProgramWindow(const std::filesystem::path& program_dir,
                               std::vector<std::string> args) {
  if (const char* scale = std::getenv("QT_SCALE_FACTOR"); scale != nullptr && *scale != '\0')
    scale_ = std::stof(scale);
  std::filesystem::create_directories(program_dir);
  program_ = program_dir / "camera-snapshot";
  std::filesystem::copy_file(CAMSNAP_PROGRAM, program_,
                             std::filesystem::copy_options::overwrite_existing);
  std::vector<std::string> command{program_.string()};
  for (std::string& arg : args)
    command.push_back(std::move(arg));
  std::vector<char*> argv = Argv(command);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0)
    pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
}

TProgramWindow::~TProgramWindow() {
  if (pid_ <= 0 || exited_)
    return;
  if (!window_.empty())
    Close();
  if (!WaitForExit(std::chrono::seconds(10))) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
}

std::string TProgramWindow::ProgramDir() const {
  return program_.parent_path().string() + "/";
}

bool TProgramWindow::WaitForWindow() {
  return WaitUntil([this] {
    const TCommandResult found =
        RunCommand({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid_), "--name",
                    "^Web camera and capture\\.$"});
    if (found.status != 0 || found.output.empty())
      return false;
    window_ = found.output.substr(0, found.output.find('\n'));
    // The search may match one of the window's two name properties before the other is set.
    return Title() == "Web camera and capture.";
  });
}

std::string TProgramWindow::Title() {
  return Trimmed(RunCommand({"xdotool", "getwindowname", window_}).output);
}

imaging::TPointF TProgramWindow::ClientSize() {
  const std::string geometry =
      RunCommand({"xdotool", "getwindowgeometry", "--shell", window_}).output;
  auto value = [&](const std::string& key) {
    const std::size_t at = geometry.find(key + "=");
    return at == std::string::npos ? 0.0f : std::stof(geometry.substr(at + key.size() + 1));
  };
  return {value("WIDTH"), value("HEIGHT")};
}

imaging::TRectF TProgramWindow::ControlRect(const std::string& name) {
  const ui::TFormLayout& layout = app::CameraFormLayout();
  const imaging::TPointF client = ClientSize();
  const float panel_height = 128;
  for (const ui::TControlLayout& control : layout.controls) {
    if (control.name != name)
      continue;
    const float s = scale_;
    if (control.parent == "Layout1") {
      const float top = client.Y - (panel_height - control.top) * s;
      return {control.left * s, top, (control.left + control.width) * s, top + control.height * s};
    }
    return {control.left * s, control.top * s, (control.left + control.width) * s,
            (control.top + control.height) * s};
  }
  return {};
}

void TProgramWindow::ClickAt(float x, float y) {
  RunCommand({"xdotool", "mousemove", "--window", window_, std::to_string(static_cast<int>(x)),
              std::to_string(static_cast<int>(y)), "click", "1"});
}

void TProgramWindow::Click(const std::string& control) {
  const imaging::TRectF rect = ControlRect(control);
  ClickAt(rect.Left + rect.Width() / 2, rect.Top + rect.Height() / 2);
}

void TProgramWindow::Key(const std::string& keys) {
  RunCommand({"xdotool", "key", "--clearmodifiers", keys});
}

void TProgramWindow::Type(const std::string& text) {
  RunCommand({"xdotool", "type", "--delay", "5", text});
}

namespace {

// The windows shown on the display. The camera list opens as a window of its own: keys typed
// before it is there go to the closed list, and a click while it is still open only closes it.
int WindowsShown() {
  const TCommandResult shown =
      RunCommand({"xdotool", "search", "--onlyvisible", "--maxdepth", "1", "--name", ""});
  return static_cast<int>(std::count(shown.output.begin(), shown.output.end(), '\n'));
}

}  // namespace

void TProgramWindow::ChooseCamera(int index) {
  // The list opens on a click; Home, then Down index times, then Return chooses.
  const int shown = WindowsShown();
  Click("ComboBox1");
  EXPECT_TRUE(WaitUntil([&] { return WindowsShown() > shown; })) << "the camera list did not open";
  Key("Home");
  for (int i = 0; i < index; ++i)
    Key("Down");
  Key("Return");
  EXPECT_TRUE(WaitUntil([&] { return WindowsShown() == shown; }))
      << "the camera list did not close";
}

void TProgramWindow::Resize(int client_width, int client_height) {
  RunCommand({"xdotool", "windowsize", "--sync", window_, std::to_string(client_width),
              std::to_string(client_height)});
}

bool TProgramWindow::SwitchAwayAndBack(const std::function<bool()>& activated) {
  QWidget* other = &OtherWindow();
  // Qt takes a lost focus for a deactivation only after a moment (the focus may come straight
  // back), and a person stays a moment in the other window: the stay starts short and doubles
  // until the window shows the effect of its activation handler.
  auto stay = std::chrono::milliseconds(250);
  for (int attempt = 0; attempt < 5; ++attempt, stay *= 2) {
    other->show();
    other->activateWindow();
    if (!QTest::qWaitForWindowActive(other))
      continue;
    QTest::qWait(static_cast<int>(stay.count()));
    RunCommand({"xdotool", "windowactivate", "--sync", window_});
    if (WaitUntil(activated, std::chrono::seconds(2)))
      return true;
  }
  return false;
}

void TProgramWindow::Close() {
  // The system's close key (the window manager's Alt+F4), as a person closes a window.
  RunCommand({"xdotool", "windowactivate", "--sync", window_});
  RunCommand({"xdotool", "key", "--clearmodifiers", "alt+F4"});
}

std::string TProgramWindow::EditText() {
  QClipboard* clipboard = QGuiApplication::clipboard();
  clipboard->setText("(clipboard of the test)");
  Click("Edit1");
  Key("End");
  Type("#");
  Key("ctrl+a");
  Key("ctrl+c");
  std::string copied;
  WaitUntil([&] {
    const std::string text = clipboard->text().toStdString();
    if (text.empty() || text.back() != '#')
      return false;
    copied = text.substr(0, text.size() - 1);
    return true;
  });
  Key("End");
  Key("BackSpace");
  return copied;
}

int TProgramWindow::TakeErrorBox(const std::vector<std::string>& candidates) {
  std::string box;
  if (!WaitUntil([&] {
        const TCommandResult found =
            RunCommand({"xdotool", "search", "--all", "--onlyvisible", "--pid",
                        std::to_string(pid_), "--name", "^Error$"});
        if (found.status != 0 || found.output.empty())
          return false;
        box = found.output.substr(0, found.output.find('\n'));
        return true;
      })) {
    return -1;
  }
  int shown = -1;
  WaitUntil(
      [&] {
        const QImage screen = QGuiApplication::primaryScreen()
                                  ->grabWindow(static_cast<WId>(std::stoul(box)))
                                  .toImage()
                                  .convertToFormat(QImage::Format_RGB32);
        for (std::size_t i = 0; i < candidates.size() && shown < 0; ++i) {
          // The program's box: an error box with the text, laid out here the same way.
          QMessageBox reference(QMessageBox::Critical, "Error",
                                QString::fromStdString(candidates[i]), QMessageBox::Ok);
          reference.setAttribute(Qt::WA_DontShowOnScreen);
          reference.show();
          auto* label = reference.findChild<QLabel*>("qt_msgbox_label");
          if (label == nullptr || screen.size() != reference.size())
            continue;
          const QImage text = label->grab().toImage().convertToFormat(QImage::Format_RGB32);
          if (screen.copy(label->geometry()) == text)
            shown = static_cast<int>(i);
        }
        return shown >= 0;
      },
      std::chrono::seconds(5));
  RunCommand({"xdotool", "windowactivate", "--sync", box});
  Key("Return");
  WaitUntil([&] {
    return RunCommand({"xdotool", "search", "--all", "--onlyvisible", "--pid", std::to_string(pid_),
                       "--name", "^Error$"})
        .output.empty();
  });
  return shown;
}

void TProgramWindow::SaveWindowPicture(const std::string& file_name) {
  std::filesystem::create_directories(std::filesystem::path(file_name).parent_path());
  RunCommand({"import", "-frame", "-window", window_, file_name});
}

QImage TProgramWindow::Screenshot() {
  const auto id = static_cast<WId>(std::stoul(window_));
  return QGuiApplication::primaryScreen()->grabWindow(id).toImage().convertToFormat(
      QImage::Format_RGB32);
}

bool TProgramWindow::WaitForExit(std::chrono::milliseconds limit, int* exit_status) {
  if (!exited_) {
    exited_ = WaitUntil(
        [this] {
          int status = 0;
          const pid_t done = ::waitpid(pid_, &status, WNOHANG);
          if (done != pid_)
            return false;
          exit_status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
          return true;
        },
        limit);
  }
  if (exited_ && exit_status != nullptr)
    *exit_status = exit_status_;
  return exited_;
}

}  // namespace e2e
