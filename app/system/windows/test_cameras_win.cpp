#include "app/system/test_cameras.h"
#include "capture/windows/virtual_test_cameras.h"

namespace app {

// The virtual cameras, loaded from virtual_camera.dll beside the program when a camera is
// started; nothing is registered in the system.
void RegisterTestCameras() {
  capture::windows::RegisterVirtualTestCameras();
}

}  // namespace app
