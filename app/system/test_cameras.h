#pragma once

#include <string>
#include <vector>

namespace app {

// The one option of the program: "--test-camera" adds the test cameras that run through the
// platform's real capture path (the GStreamer test provider on Linux, the virtual camera on
// Windows). Nothing else on the command line is read.
bool HasTestCameraOption(const std::vector<std::string>& arguments);

// Makes the test cameras known, before the device registry is first made (system/linux,
// system/windows). Raises runtime::Exception with the reason when they cannot be added.
void RegisterTestCameras();

}  // namespace app
