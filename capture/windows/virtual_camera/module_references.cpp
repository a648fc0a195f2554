#include "capture/windows/virtual_camera/com_object.h"

namespace capture::virtual_camera {

// One count per binary that links the filter layer (the DLL's answers DllCanUnloadNow).
std::atomic<long>& ModuleReferences() {
  static std::atomic<long> references{0};
  return references;
}

}  // namespace capture::virtual_camera
