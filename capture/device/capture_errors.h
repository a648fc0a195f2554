#pragma once

#include "runtime/exception.h"

namespace capture {

// The macro inherits the base's constructors by its unqualified name.
using runtime::Exception;

// Errors of the capture device registry.
RUNTIME_EXCEPTION_CLASS(ECaptureDeviceException, Exception);

// The system's message texts of the registry.
inline constexpr char kSNoCaptureDeviceManager[] = "No CaptureDeviceManager implementation found";
inline constexpr char kSArgumentOutOfRange[] = "Argument out of range";

}  // namespace capture
