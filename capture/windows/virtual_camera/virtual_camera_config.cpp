#include "capture/windows/virtual_camera/virtual_camera_config.h"

#include <charconv>
#include <cstdio>

namespace capture::virtual_camera {

namespace {

// Splits off the text up to `separator`; false when it is missing.
bool Take(std::string_view& text, char separator, std::string_view& head) {
  const auto at = text.find(separator);
  if (at == std::string_view::npos)
    return false;
  head = text.substr(0, at);
  text.remove_prefix(at + 1);
  return true;
}

std::optional<int> ParseInt(std::string_view text) {
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty())
    return std::nullopt;
  return value;
}

}  // namespace

std::optional<TVirtualCameraFormat> ParseFormat(std::string_view text) {
  if (text.substr(0, 6) == "PCM16 ") {
    text.remove_prefix(6);
    std::string_view rate;
    if (!Take(text, ' ', rate))
      return std::nullopt;
    const auto samples = ParseInt(rate), channels = ParseInt(text);
    if (!samples || !channels || *samples < 8000 || *samples > 48000 || (*samples % 10) != 0 ||
        *channels < 1 || *channels > 2)
      return std::nullopt;
    TVirtualCameraFormat format;
    format.subtype = TPatternFormat::PCM16;
    format.width = format.height = 0;
    format.frames_per_second = 10;
    format.samples_per_second = *samples;
    format.channels = *channels;
    return format;
  }
  std::string_view subtype, width, height;
  if (!Take(text, ' ', subtype) || !Take(text, 'x', width) || !Take(text, ' ', height))
    return std::nullopt;
  TVirtualCameraFormat format;
  if (subtype == "RGB32")
    format.subtype = TPatternFormat::RGB32;
  else if (subtype == "YUY2")
    format.subtype = TPatternFormat::YUY2;
  else if (subtype == "NV12")
    format.subtype = TPatternFormat::NV12;
  else if (subtype == "MJPG")
    format.subtype = TPatternFormat::MJPG;
  else
    return std::nullopt;
  const auto w = ParseInt(width), h = ParseInt(height), fps = ParseInt(text);
  if (!w || !h || !fps || *w < 48 || *w > 4096 || *h < 16 || *h > 4096 || (*w % 2) != 0 ||
      (*h % 2) != 0 || *fps < 1 || *fps > 120)
    return std::nullopt;
  format.width = *w;
  format.height = *h;
  format.frames_per_second = *fps;
  return format;
}

std::string FormatText(const TVirtualCameraFormat& format) {
  char text[64];
  if (format.IsAudio()) {
    std::snprintf(text, sizeof text, "PCM16 %d %d", format.samples_per_second, format.channels);
    return text;
  }
  std::snprintf(text, sizeof text, "%s %dx%d %d",
                format.subtype == TPatternFormat::RGB32  ? "RGB32"
                : format.subtype == TPatternFormat::NV12 ? "NV12"
                : format.subtype == TPatternFormat::MJPG ? "MJPG"
                                                         : "YUY2",
                format.width, format.height, format.frames_per_second);
  return text;
}

std::optional<TVirtualCameraFault> ParseFault(std::string_view text) {
  if (text.empty() || text == "None")
    return TVirtualCameraFault::None;
  if (text == "NoFrames")
    return TVirtualCameraFault::NoFrames;
  if (text == "FailDelivery")
    return TVirtualCameraFault::FailDelivery;
  if (text == "FailConnect")
    return TVirtualCameraFault::FailConnect;
  if (text == "CorruptFrames")
    return TVirtualCameraFault::CorruptFrames;
  return std::nullopt;
}

std::string FaultText(TVirtualCameraFault fault) {
  switch (fault) {
    case TVirtualCameraFault::None:
      return "None";
    case TVirtualCameraFault::NoFrames:
      return "NoFrames";
    case TVirtualCameraFault::FailDelivery:
      return "FailDelivery";
    case TVirtualCameraFault::FailConnect:
      return "FailConnect";
    case TVirtualCameraFault::CorruptFrames:
      return "CorruptFrames";
  }
  return "None";
}

std::optional<std::uint32_t> ParseUnsigned(std::string_view text) {
  int base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    base = 16;
  }
  std::uint32_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty())
    return std::nullopt;
  return value;
}

}  // namespace capture::virtual_camera
