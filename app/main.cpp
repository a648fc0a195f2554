// Program entry: the runtime's start-up with the codec and capture modules, then the camera
// window's entry sequence (Initialize, CreateForm, Run). Without arguments nothing is read.
#include "app/camera/camera_form.h"
#include "capture/device/capture_device_manager.h"
#include "imaging/codecs/register_codecs.h"
#include "runtime/application.h"
#include "runtime/platform.h"
#include "runtime/program.h"
#include "ui/forms/form.h"

namespace {

void Entry() {
  runtime::Application->Initialize();
  runtime::Application->CreateForm(ui::FormFactory<app::TCameraForm>(), app::CameraForm);
  runtime::Application->Run();
}

}  // namespace

#if defined(_WIN32)
#include <windows.h>
int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
#else
int main() {
#endif
  // Modules shut down in reverse order: the device registry (every camera stopped) before the
  // codecs.
  return runtime::RunProgram(
      runtime::CreatePlatform, Entry,
      {{"bitmap codecs", imaging::RegisterBitmapCodecs, imaging::UnregisterBitmapCodecs},
       {"capture devices", {}, capture::TCaptureDeviceManager::UnInitialize}});
}
