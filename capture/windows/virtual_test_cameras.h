#pragma once

// The virtual test cameras of the program's --test-camera: cameras that run through the real
// DirectShow path (capture graph builder, video mixing renderer 9, the grabber), made from the
// virtual camera DLL beside the program without any registration in the system.
//
// Call RegisterVirtualTestCameras once, on the main thread, before the capture device registry
// is first used (TCaptureDeviceManager::InternalGetCaptureDeviceManager): it registers one
// device class per camera below with TCaptureDeviceManager::RegisterCaptureDeviceClass, and the
// registry then lists these cameras after the system's devices (none of them default), leaving
// out each one whose device path a camera of the system has already (the virtual camera
// registered in the system lists the same cameras).

#include <vector>

#include "capture/windows/virtual_camera/virtual_camera_registry.h"

namespace capture::windows {

// "Virtual Camera" (RGB32 640x480, 30 frames per second), "Virtual Camera (YUY2)" (YUY2
// 1280x720, 15 frames per second), "Virtual Camera (busy)", whose start fails as a camera in
// use by another program does, and "Virtual Camera (silent)", which starts and never sends a
// frame.
std::vector<virtual_camera::TVirtualCameraInstance> VirtualTestCameraInstances();

void RegisterVirtualTestCameras();

}  // namespace capture::windows
