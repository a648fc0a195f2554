// Program entry. Until the camera window exists the program shows the runtime's plain main
// window; closing it ends the program.
#include "imaging/codecs/register_codecs.h"
#include "runtime/application.h"
#include "runtime/platform.h"
#include "runtime/program.h"

namespace {

void Entry() {
  runtime::Application->Initialize();
  runtime::TCustomForm* form = nullptr;
  runtime::Application->CreateForm([] { return runtime::CreatePlainForm("Form1"); }, form);
  runtime::Application->Run();
}

}  // namespace

#if defined(_WIN32)
#include <windows.h>
int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
#else
int main() {
#endif
  return runtime::RunProgram(
      runtime::CreatePlatform, Entry,
      {{"bitmap codecs", imaging::RegisterBitmapCodecs, imaging::UnregisterBitmapCodecs}});
}
