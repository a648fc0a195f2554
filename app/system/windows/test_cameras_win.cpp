#include "app/system/test_cameras.h"
#include "runtime/exception.h"

namespace app {

void RegisterTestCameras() {
  throw runtime::Exception("This build cannot load the virtual camera for --test-camera");
}

}  // namespace app
