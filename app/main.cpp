// Program entry: the runtime's start-up with the codec and capture modules, then the camera
// window's entry sequence (Initialize, CreateForm, Run). The only argument read is
// --test-camera, which first adds the test cameras.
#include <string>
#include <vector>

#include "app/camera/camera_form.h"
#include "app/system/test_cameras.h"
#include "capture/device/capture_device_manager.h"
#include "imaging/codecs/register_codecs.h"
#include "runtime/application.h"
#include "runtime/platform.h"
#include "runtime/program.h"
#include "ui/forms/form.h"

#if defined(_WIN32)
#include <windows.h>
// clang-format off
#include <shellapi.h>
// clang-format on

#include "runtime/windows/wide_text.h"
#endif

namespace {

std::vector<std::string> arguments;

void Entry() {
  if (app::HasTestCameraOption(arguments))
    app::RegisterTestCameras();
  runtime::Application->Initialize();
  runtime::Application->CreateForm(ui::FormFactory<app::TCameraForm>(), app::CameraForm);
  runtime::Application->Run();
}

int RunCameraProgram() {
  // Modules shut down in reverse order: the device registry (every camera stopped) before the
  // codecs.
  return runtime::RunProgram(
      runtime::CreatePlatform, Entry,
      {{"bitmap codecs", imaging::RegisterBitmapCodecs, imaging::UnregisterBitmapCodecs},
       {"capture devices", {}, capture::TCaptureDeviceManager::UnInitialize}});
}

}  // namespace

#if defined(_WIN32)
int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  int count = 0;
  if (LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count)) {
    for (int i = 1; i < count; ++i)
      arguments.push_back(runtime::Utf16ToUtf8(wide[i]));
    LocalFree(wide);
  }
  return RunCameraProgram();
}
#else
int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    arguments.emplace_back(argv[i]);
  return RunCameraProgram();
}
#endif
