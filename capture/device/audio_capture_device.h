#pragma once

#include <string>

#include "capture/device/capture_device.h"

namespace capture {

// An audio input: listed by the registry like a camera; nothing in this system starts one.
// Main thread only.
class TAudioCaptureDevice : public TCaptureDevice {
 public:
  std::string_view ClassName() const override { return "TAudioCaptureDevice"; }

  TMediaType GetMediaType() const override { return TMediaType::Audio; }

  // The file a recording goes to.
  const std::string& FileName() const { return FFileName; }
  void SetFileName(const std::string& file_name) { FFileName = file_name; }
  std::string FilterString() const { return GetFilterString(); }
  // Empty text in the base.
  virtual std::string GetFilterString() const { return {}; }

 protected:
  using TCaptureDevice::TCaptureDevice;

 private:
  std::string FFileName;
};

}  // namespace capture
