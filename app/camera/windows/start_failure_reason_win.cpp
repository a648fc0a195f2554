#include "app/camera/start_failure_reason.h"

namespace app {

// The Windows back end keeps no reason for the window yet.
std::string StartFailureReason(const capture::TVideoCaptureDevice& /*camera*/) {
  return {};
}

}  // namespace app
