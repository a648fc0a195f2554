#pragma once

#include <cstdint>

namespace capture {

// The media type of a capture device. Ordinals are fixed: devices compare and return them.
enum class TMediaType : std::uint8_t { Audio = 0, Video = 1 };

// What a device reports through GetDeviceState; the base class keeps no state of its own.
enum class TCaptureDeviceState : std::uint8_t { Capturing = 0, Stopped = 1 };

}  // namespace capture
