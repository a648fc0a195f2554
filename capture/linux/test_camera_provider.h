#pragma once

#include <span>

// Test cameras for the Linux back end, so that the program and its tests run the real capture
// path on a machine without a camera.
//
// RegisterTestCameraProvider() adds, inside this process, a GStreamer device provider whose
// devices are built on GStreamer's test sources. From then on every GstDeviceMonitor lists them
// like real cameras (with a display name, a "device.path" property, an optional
// "device.description" property and their caps), and each makes a source element on start. Call it
// once, before the capture device registry is first created: the tests call it in their set-up,
// and the program calls it when it is started with --test-camera. It initialises GStreamer if
// needed; calling it again does nothing.
//
// Every video test camera shows the pattern of test_camera_pattern.h. The fault modes behave like
// failing cameras: RefusesStart fails its first state change with a "busy" resource error (as a
// camera that another program holds); NoElement is listed but makes no source element (every
// start fails); ErrorOnStart posts a settings error while it starts but lets the state change
// succeed; DeliversNothing starts but lets no frame out; ErrorAfterFrames delivers fault_frames
// frames, then posts a read error and stops streaming; CorruptJpeg spoils every even frame, the
// first one included (cut short, a stray end marker, or a destroyed header, in turn); ShortFrames
// cuts every even frame to half its size.
//
// Threads: register on any thread. GStreamer calls the provider on the thread that starts a
// device monitor and the source's probes on its streaming thread; the table is constant.
namespace capture {

enum class TTestCameraFault {
  None,
  NoElement,
  RefusesStart,
  ErrorOnStart,
  DeliversNothing,
  ErrorAfterFrames,
  CorruptJpeg,
  ShortFrames
};

struct TTestCameraSetup {
  const char* name;          // display name
  const char* path;          // "device.path" property
  const char* description;   // "device.description" property; nullptr for none
  const char* device_class;  // "Video/Source" or "Audio/Source"
  const char* caps;          // every format it offers, the preferred one first
  TTestCameraFault fault;
  int fault_frames;  // ErrorAfterFrames: frames delivered before the error
  bool live;         // paced by the clock like a camera; false: each frame as soon as it is taken
};

// Every test device, in the order the provider lists them (the microphone first).
std::span<const TTestCameraSetup> TestCameras();

// Registers the provider (see above). False when GStreamer refused the registration.
bool RegisterTestCameraProvider();

}  // namespace capture
