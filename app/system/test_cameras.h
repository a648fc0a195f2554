#pragma once

#include <string>
#include <vector>

namespace app {

// "--test-camera" adds the test cameras that run through the platform's real capture path (the
// GStreamer test provider on Linux, the virtual camera on Windows); it goes with the window and
// with every command of the command line (app/command_line).
bool HasTestCameraOption(const std::vector<std::string>& arguments);

// Makes the test cameras known, before the device registry is first made (system/linux,
// system/windows). Raises runtime::Exception with the reason when they cannot be added.
void RegisterTestCameras();

}  // namespace app
