#pragma once

// The process-wide Direct3D 9 object and device that the frame grabber converts, scales and
// reads frames back on. The object is made once, on the first request from any thread, and
// kept for the rest of the process. The device is made on the first request from any thread
// and kept until ReleaseSharedDevice (the end of the Windows registry of capture devices); it
// is multithreaded (renderer threads and the main thread use it). A mutex guards the device
// pointer and its state.

#include <d3d9.h>

namespace capture::windows {

// Direct3DCreate9Ex (else Direct3DCreate9) with the SDK version 0x80000020; null when Direct3D 9
// is missing.
IDirect3D9* GetDirect3D9Obj();

// A HAL device on adapter 0 with a 2x2 windowed back buffer in the display mode's format on
// the desktop window; hardware vertex processing when the adapter offers transform and
// lighting; a Direct3D 9Ex device where the object is a 9Ex one. Null when the display mode
// cannot be read or the device cannot be made (and then for good). No reference is handed out: the
// caller takes one if it keeps the device.
IDirect3DDevice9* GetSharedDevice();

// Drops this module's reference to the device; the next GetSharedDevice makes a new one. Called
// once nothing of the registry uses the device any more. When that reference was the last, the
// device and its worker thread end here: a device left to the process's exit can still be
// working on resources released just before (the frames of stopped cameras), and the exit
// then kills that thread in the middle of its work, and can deadlock on what it held.
void ReleaseSharedDevice();

}  // namespace capture::windows
