#include "app/system/test_cameras.h"

#include <algorithm>

namespace app {

bool HasTestCameraOption(const std::vector<std::string>& arguments) {
  return std::find(arguments.begin(), arguments.end(), "--test-camera") != arguments.end();
}

}  // namespace app
