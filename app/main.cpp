// Program entry. Without a command the camera window: the runtime's start-up with the codec
// and capture modules, then the window's entry sequence (Initialize, CreateForm, Run);
// --test-camera first adds the test cameras. With a command (--help, --version,
// --list-cameras, --list-formats, --snap) no window opens: the answer goes to the standard
// streams, the camera commands run on the console platform, which touches no window system,
// and the exit code says how it went (app/command_line).
#include <string>
#include <vector>

#include "app/camera/camera_form.h"
#include "app/command_line/command_line.h"
#include "app/command_line/command_runner.h"
#include "app/system/desktop_entry.h"
#include "app/system/test_cameras.h"
#include "app/version.h"
#include "capture/device/capture_device_manager.h"
#include "imaging/codecs/register_codecs.h"
#include "runtime/application.h"
#include "runtime/console.h"
#include "runtime/platform.h"
#include "runtime/program.h"
#include "ui/forms/form.h"

#if defined(_WIN32)
#include <windows.h>

#include "runtime/windows/command_line_win.h"
#endif

namespace {

std::vector<std::string> arguments;

void Entry() {
  if (app::HasTestCameraOption(arguments))
    app::RegisterTestCameras();
  runtime::Application->Initialize();
  app::SetDesktopEntry();
  runtime::Application->CreateForm(ui::FormFactory<app::TCameraForm>(), app::CameraForm);
  runtime::Application->Run();
}

// The modules of both paths. They shut down in reverse order: the device registry (every
// camera stopped) before the codecs.
std::vector<runtime::TModuleStep> Modules() {
  return {{"bitmap codecs", imaging::RegisterBitmapCodecs, imaging::UnregisterBitmapCodecs},
          {"capture devices", {}, capture::TCaptureDeviceManager::UnInitialize}};
}

int RunCameraProgram() {
  // The capture back end loads what its registry will need while the platform and the window
  // are being made (where that helps: the Windows one prepares nothing); the registry, filled
  // when the window is created, waits for it.
  struct TPreparedCapture {
    TPreparedCapture() { capture::TCaptureDeviceManager::Prepare(); }
    ~TPreparedCapture() { capture::TCaptureDeviceManager::UnInitialize(); }
    TPreparedCapture(const TPreparedCapture&) = delete;
    TPreparedCapture& operator=(const TPreparedCapture&) = delete;
  } prepared;
  return runtime::RunProgram(runtime::CreatePlatform, Entry, Modules());
}

// A camera command inside the same start-up, on the console platform; errors that escape it
// (the platform's own, a module's) are one line on standard error too.
int RunCameraCommand(const app::TCommandLine& line) {
  int status = app::kExitFailure;
  const app::TConsoleStreams streams{runtime::WriteStandardOutput, runtime::WriteStandardError};
  const int program_status = runtime::RunProgram(
      runtime::CreateConsolePlatform,
      [&] {
        try {
          if (line.test_camera)
            app::RegisterTestCameras();
          runtime::Application->Initialize();
        } catch (const runtime::Exception& e) {
          streams.err("camera-snapshot: " + e.Message() + "\n");
          return;
        }
        status = app::RunCommand(line, streams);
      },
      Modules(), [](const std::string& text) { runtime::WriteStandardError(text + "\n"); });
  return program_status != 0 && status == app::kExitOk ? app::kExitFailure : status;
}

int RunProgramFor() {
  const app::TParseResult parsed = app::ParseCommandLine(arguments);
  if (!parsed.command_line) {
    runtime::UseCallersConsole();
    runtime::WriteStandardError("camera-snapshot: " + parsed.error + "\n");
    return app::kExitUsage;
  }
  const app::TCommandLine& line = *parsed.command_line;
  switch (line.command) {
    case app::TCommand::Window:
      return RunCameraProgram();
    case app::TCommand::Help:
      runtime::UseCallersConsole();
      runtime::WriteStandardOutput(app::UsageText());
      return app::kExitOk;
    case app::TCommand::Version:
      runtime::UseCallersConsole();
      runtime::WriteStandardOutput(CAMSNAP_PROGRAM_NAME " " CAMSNAP_VERSION_TEXT "\n");
      return app::kExitOk;
    default:
      runtime::UseCallersConsole();
      return RunCameraCommand(line);
  }
}

}  // namespace

#if defined(_WIN32)
namespace {

// The arguments as the system has them (UTF-16), in UTF-8.
int RunWithSystemArguments() {
  arguments = runtime::ProcessArguments();
  return RunProgramFor();
}

}  // namespace

#if defined(CAMSNAP_CONSOLE_PROGRAM)
// camera-snapshot.com, the console program.
int main() {
  return RunWithSystemArguments();
}
#else
int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  return RunWithSystemArguments();
}
#endif
#else
int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    arguments.emplace_back(argv[i]);
  return RunProgramFor();
}
#endif
