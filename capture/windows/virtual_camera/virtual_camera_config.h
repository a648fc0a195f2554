#pragma once

// What one instance of the virtual camera sends, and how that travels as text in the
// instance's property bag (the registry values of its device entry, or the bag of the
// in-process test moniker). Plain values, any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "capture/windows/virtual_camera/virtual_camera_pattern.h"

namespace capture::virtual_camera {

// How an instance misbehaves.
enum class TVirtualCameraFault {
  None,
  NoFrames,       // connects and runs, but never delivers a frame
  FailDelivery,   // with fault_after_frames 0 the stream does not start: the filter's Pause
                  // (hence Run) fails with fault_code, as a camera in use does; otherwise
                  // that many frames pass, then delivery fails and the graph is told
                  // (EC_ERRORABORT)
  FailConnect,    // the output pin refuses every connection
  CorruptFrames,  // MJPG: from frame fault_after_frames on, every odd frame is sent with its
                  // start-of-image marker broken (a picture no decoder reads)
};

// A picture format (RGB32, YUY2, NV12, MJPG: width, height, frames per second) or, for a virtual
// audio input, PCM16 (samples per second, channels; sent in buffers of a tenth of a second, so
// frames_per_second is 10 and a "frame" is one buffer).
struct TVirtualCameraFormat {
  TPatternFormat subtype = TPatternFormat::RGB32;
  int width = 640;
  int height = 480;
  int frames_per_second = 30;
  int samples_per_second = 0;  // PCM16 only
  int channels = 0;            // PCM16 only

  bool IsAudio() const { return subtype == TPatternFormat::PCM16; }
  // 100 ns units per frame (or audio buffer).
  std::int64_t FrameDuration() const { return 10'000'000 / frames_per_second; }
  // Bits of the picture per pixel: 32, 16, 12 for NV12 (a full-size luma plane, then one
  // chroma pair per 2x2 pixels), and 24 for MJPG (what its pictures decode to).
  int BitsPerPixel() const {
    switch (subtype) {
      case TPatternFormat::RGB32:
        return 32;
      case TPatternFormat::NV12:
        return 12;
      case TPatternFormat::MJPG:
        return 24;
      default:
        return 16;
    }
  }
  // Bytes of one row (for NV12: of the luma plane, and of the chroma plane that follows it).
  int Stride() const {
    return subtype == TPatternFormat::NV12 ? width : width * BitsPerPixel() / 8;
  }
  int SamplesPerBuffer() const { return samples_per_second / frames_per_second; }
  int BlockAlign() const { return channels * 2; }
  // Bytes of one frame (or audio buffer); for MJPG the room for one: a byte a pixel, far
  // more than a JPEG picture of the pattern takes.
  int ImageSize() const {
    if (IsAudio())
      return SamplesPerBuffer() * BlockAlign();
    if (subtype == TPatternFormat::MJPG)
      return width * height;
    return subtype == TPatternFormat::NV12 ? width * height * 3 / 2 : Stride() * height;
  }
  bool operator==(const TVirtualCameraFormat&) const = default;
};

struct TVirtualCameraConfig {
  TVirtualCameraFormat format;  // the default: what it sends unless another is set
  // Further formats its stream configuration offers (and accepts in SetFormat), after `format`.
  std::vector<TVirtualCameraFormat> more_formats;
  TVirtualCameraFault fault = TVirtualCameraFault::None;
  std::uint32_t fault_code = 0x800705AA;  // ERROR_NO_SYSTEM_RESOURCES, as a busy camera gives
  int fault_after_frames = 0;
  bool operator==(const TVirtualCameraConfig&) const = default;
};

// The class of the virtual camera's filter, as registry text.
inline constexpr wchar_t kVirtualCameraClsidText[] = L"{231D0682-8BBD-49D0-AF37-259046A3C4F9}";
// The file name of its DLL, found beside the program or test that uses it.
inline constexpr wchar_t kVirtualCameraDllName[] = L"virtual_camera.dll";

// Property-bag value names.
inline constexpr wchar_t kFormatValue[] = L"VirtualCameraFormat";          // "RGB32 640x480 30"
inline constexpr wchar_t kFaultValue[] = L"VirtualCameraFault";            // "NoFrames", ...
inline constexpr wchar_t kFaultCodeValue[] = L"VirtualCameraFaultCode";    // "0x800705AA"
inline constexpr wchar_t kFaultAfterValue[] = L"VirtualCameraFaultAfter";  // frames, decimal
// "YUY2 320x240 15;RGB32 160x120 30": the further formats, by ';'.
inline constexpr wchar_t kMoreFormatsValue[] = L"VirtualCameraMoreFormats";

// "RGB32 640x480 30" / "YUY2 320x240 15" / "NV12 3840x2160 30" / "MJPG 1280x720 30": width and
// height even, 48..4096 and 16..4096; 1..120 frames per second. "PCM16 8000 1": 8000..48000 samples
// per second (a multiple of 10), 1 or 2 channels. Anything else gives nothing.
std::optional<TVirtualCameraFormat> ParseFormat(std::string_view text);
std::string FormatText(const TVirtualCameraFormat& format);

// "" or "None", "NoFrames", "FailDelivery", "FailConnect", "CorruptFrames".
std::optional<TVirtualCameraFault> ParseFault(std::string_view text);
std::string FaultText(TVirtualCameraFault fault);

// "0x800705AA" (hex with 0x) or decimal.
std::optional<std::uint32_t> ParseUnsigned(std::string_view text);

}  // namespace capture::virtual_camera
