#include "app/system/test_cameras.h"
#include "capture/linux/test_camera_provider.h"
#include "runtime/exception.h"

namespace app {

void RegisterTestCameras() {
  if (!capture::RegisterTestCameraProvider())
    throw runtime::Exception("GStreamer refused the test cameras' device provider");
}

}  // namespace app
