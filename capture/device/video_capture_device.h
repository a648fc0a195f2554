#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "capture/device/capture_device.h"
#include "capture/device/video_format.h"
#include "runtime/object.h"

namespace imaging {
class TBitmap;
}

namespace capture {

// The frame event: `sender` raised it, `time` is the frame's presentation time in units of
// 100 ns as the platform device supplies it.
using TSampleBufferReadyEvent = std::function<void(runtime::TObject* sender, std::int64_t time)>;

// Camera attributes; on this system they have fixed values.
enum class TDevicePosition : std::uint8_t { Unspecified, Front, Back };
enum class TVideoCaptureQuality : std::uint8_t {
  PhotoQuality,
  HighQuality,
  MediumQuality,
  LowQuality
};
enum class TFlashMode : std::uint8_t { AutoFlash, FlashOff, FlashOn };
enum class TFocusMode : std::uint8_t { AutoFocus, ContinuousAutoFocus, Locked };
enum class TTorchMode : std::uint8_t { ModeOff, ModeOn, ModeAuto };

// A camera: started and stopped through the protocol of TCaptureDevice, raises
// OnSampleBufferReady for every frame handed over and copies the latest frame into a bitmap.
// Main thread only: the platform device raises the event there (its delivering thread waits
// meanwhile, so the frame cannot change under the handler).
class TVideoCaptureDevice : public TCaptureDevice {
 public:
  std::string_view ClassName() const override { return "TVideoCaptureDevice"; }

  TMediaType GetMediaType() const override { return TMediaType::Video; }

  // Attributes, read through the Get operations below: fixed values; the setters do nothing.
  TDevicePosition Position() const { return GetPosition(); }
  TVideoCaptureQuality Quality() const { return GetQuality(); }
  bool HasFlash() const { return GetHasFlash(); }
  TFlashMode FlashMode() const { return GetFlashMode(); }
  bool HasTorch() const { return GetHasTorch(); }
  TTorchMode TorchMode() const { return GetTorchMode(); }
  TFocusMode FocusMode() const { return GetFocusMode(); }

  // The handler; the device never clears it, also not when capture stops.
  const TSampleBufferReadyEvent& OnSampleBufferReady() const { return FOnSampleBufferReady; }
  void SetOnSampleBufferReady(TSampleBufferReadyEvent handler) {
    FOnSampleBufferReady = std::move(handler);
  }

  // Why the last start failed, as a sentence for the user (for example that another program
  // uses the camera); empty after a start that succeeded, before any, or when the back end
  // cannot tell.
  const std::string& LastStartError() const { return last_start_error_; }

  // Raises OnSampleBufferReady(this, time) when a handler is set; whatever it raises passes
  // through. The platform device calls it once per frame handed over, on the main thread.
  void SampleBufferReady(std::int64_t time);
  // The picture formats the camera offers, its default (the one a start without a start format
  // gets) first; empty when the back end cannot tell. Asked of the camera on every call.
  std::vector<TVideoFormat> Formats() const { return GetFormats(); }
  // The format the following starts ask the camera for (one of Formats(), e.g. the nearest to
  // a wanted size); none: the camera's default, as the window starts it. A start in a format
  // the camera refuses fails like any start (State stays Stopped).
  const std::optional<TVideoFormat>& StartFormat() const { return start_format_; }
  void SetStartFormat(std::optional<TVideoFormat> format) { start_format_ = std::move(format); }

  // DoSampleBufferToBitmap: the latest frame handed over into `bitmap`, top row first, alpha
  // 255; with `set_size` the bitmap first takes the frame's size, without it the frame is scaled
  // to the bitmap's size (an empty bitmap is then an error). Meant for the frame event's handler.
  void SampleBufferToBitmap(imaging::TBitmap& bitmap, bool set_size);

  // The back end's list for Formats(); the base knows none.
  virtual std::vector<TVideoFormat> GetFormats() const { return {}; }

  virtual TDevicePosition GetPosition() const { return TDevicePosition::Unspecified; }
  virtual TVideoCaptureQuality GetQuality() const { return TVideoCaptureQuality::HighQuality; }
  virtual void SetQuality(TVideoCaptureQuality /*value*/) {}
  virtual bool GetHasFlash() const { return false; }
  virtual TFlashMode GetFlashMode() const { return TFlashMode::FlashOff; }
  virtual void SetFlashMode(TFlashMode /*value*/) {}
  virtual bool GetHasTorch() const { return false; }
  virtual TTorchMode GetTorchMode() const { return TTorchMode::ModeOff; }
  virtual void SetTorchMode(TTorchMode /*value*/) {}
  virtual TFocusMode GetFocusMode() const { return TFocusMode::AutoFocus; }
  virtual void SetFocusMode(TFocusMode /*value*/) {}

 protected:
  using TCaptureDevice::TCaptureDevice;

  // The back end keeps the reason of a failed start here (cleared when a start begins).
  void SetLastStartError(std::string reason) { last_start_error_ = std::move(reason); }
  std::string& LastStartErrorField() { return last_start_error_; }

  // The platform device copies its latest frame here (see SampleBufferToBitmap).
  virtual void DoSampleBufferToBitmap(imaging::TBitmap& bitmap, bool set_size) = 0;

 private:
  TSampleBufferReadyEvent FOnSampleBufferReady;
  std::string last_start_error_;
  std::optional<TVideoFormat> start_format_;
};

}  // namespace capture
