#include "app/command_line/command_runner.h"

#include <cmath>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "app/camera/camera_form.h"
#include "app/camera/snapshot_file.h"
#include "app/system/date_time.h"
#include "app/system/directories.h"
#include "capture/device/capture_device_manager.h"
#include "capture/device/video_capture_device.h"
#include "capture/device/video_format.h"
#include "imaging/bitmap/bitmap.h"
#include "imaging/codecs/bitmap_codec_manager.h"
#include "imaging/codecs/bitmap_files.h"
#include "runtime/application.h"
#include "runtime/exception.h"
#include "runtime/file_name.h"

namespace app {

namespace {

std::string Quoted(const std::string& text) {
  return "\"" + text + "\"";
}

// A device text on one line of tab-separated fields: tabs and line breaks become spaces.
std::string Field(std::string text) {
  for (char& c : text) {
    if (c == '\t' || c == '\n' || c == '\r')
      c = ' ';
  }
  return text;
}

// "10", "0.5": up to three decimals, without trailing zeros.
std::string SecondsText(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", seconds);
  std::string digits = text;
  while (digits.back() == '0')
    digits.pop_back();
  if (digits.back() == '.')
    digits.pop_back();
  return digits;
}

bool AllDigits(const std::string& text) {
  return !text.empty() && text.size() <= 9 &&
         text.find_first_not_of("0123456789") == std::string::npos;
}

std::vector<capture::TVideoCaptureDevice*> Cameras(capture::TCaptureDeviceManager& registry) {
  std::vector<capture::TVideoCaptureDevice*> cameras;
  for (capture::TCaptureDevice* device : registry.GetDevicesByMediaType(capture::TMediaType::Video))
    cameras.push_back(static_cast<capture::TVideoCaptureDevice*>(device));
  return cameras;
}

// The camera --camera names (an index as --list-cameras numbers them, else a name as the
// window looks it up), or the default camera; null when there is none such.
capture::TVideoCaptureDevice* FindCamera(capture::TCaptureDeviceManager& registry,
                                         const std::optional<std::string>& wanted) {
  if (!wanted)
    return registry.DefaultVideoCaptureDevice();
  if (AllDigits(*wanted)) {
    const std::vector<capture::TVideoCaptureDevice*> cameras = Cameras(registry);
    const std::size_t index = std::stoul(*wanted);
    if (index < cameras.size())
      return cameras[index];
  }
  return dynamic_cast<capture::TVideoCaptureDevice*>(registry.GetDevicesByName(*wanted));
}

std::string NoSuchCamera(const std::optional<std::string>& wanted) {
  return wanted ? "no camera " + Quoted(*wanted) + " (--list-cameras lists them)"
                : std::string("no camera is connected");
}

class TRun {
 public:
  explicit TRun(const TConsoleStreams& streams) : streams_(streams) {}

  int Fail(int code, const std::string& text) {
    streams_.err("camera-snapshot: " + text + "\n");
    return code;
  }
  void Print(const std::string& text) { streams_.out(text); }

 private:
  const TConsoleStreams& streams_;
};

capture::TCaptureDeviceManager& Registry() {
  return capture::TCaptureDeviceManager::InternalGetCaptureDeviceManager();
}

int ListCameras(TRun& run) {
  const std::vector<capture::TVideoCaptureDevice*> cameras = Cameras(Registry());
  std::string text;
  for (std::size_t i = 0; i < cameras.size(); ++i)
    text += std::to_string(i) + "\t" + Field(cameras[i]->Name()) + "\t" +
            Field(cameras[i]->UniqueID()) + "\n";
  run.Print(text);
  return kExitOk;
}

int ListFormats(TRun& run, const TCommandLine& line) {
  capture::TVideoCaptureDevice* camera = FindCamera(Registry(), line.camera);
  if (camera == nullptr)
    return run.Fail(kExitNoSuchCamera, NoSuchCamera(line.camera));
  const std::vector<capture::TVideoFormat> formats = camera->Formats();
  if (formats.empty())
    return run.Fail(kExitOk, "the camera " + Quoted(camera->Name()) + " does not tell its formats");
  std::string text;
  for (const capture::TVideoFormat& format : formats)
    text += capture::FormatText(format) + "\n";
  run.Print(text);
  return kExitOk;
}

// Serves the loop (frames reach the main thread through it) until `done` holds or the
// time-out's timer has fired.
void ServeUntil(const std::function<bool()>& done, double seconds) {
  bool timed_out = false;
  runtime::ITimerService* timers = runtime::Application->TimerService();
  const runtime::TTimerHandle timer = timers->CreateTimer(
      static_cast<std::int32_t>(std::lround(seconds * 1000)), [&] { timed_out = true; });
  // Without its timer the wait could last for ever.
  if (timer == 0)
    throw runtime::Exception("The system gave no timer for the time-out");
  try {
    while (!done() && !timed_out && !runtime::Application->Terminated())
      runtime::Application->HandleMessage();
  } catch (...) {
    timers->DestroyTimer(timer);
    throw;
  }
  timers->DestroyTimer(timer);
}

int Snap(TRun& run, const TCommandLine& line) {
  capture::TVideoCaptureDevice* camera = FindCamera(Registry(), line.camera);
  if (camera == nullptr)
    return run.Fail(kExitNoSuchCamera, NoSuchCamera(line.camera));

  // Where the picture goes is settled before the camera starts.
  std::string directory;
  if (line.output) {
    if (!imaging::TBitmapCodecManager::CodecExists(*line.output))
      return run.Fail(kExitSaveFailed,
                      "no picture format is known for the extension of " + Quoted(*line.output));
  } else if (line.directory) {
    if (!DirectoryExists(*line.directory, true))
      return run.Fail(kExitSaveFailed,
                      "the directory " + Quoted(*line.directory) + " does not exist");
    // With its trailing separator (none is added to one that has it, or to a drive "C:").
    directory = runtime::PathToUtf8(runtime::PathFromUtf8(*line.directory) / "");
  } else {
    directory = SnapshotDirectory(DecideSaveDirectory());
  }

  if (line.width && line.height) {
    const std::vector<capture::TVideoFormat> formats = camera->Formats();
    const int nearest = capture::NearestFormat(formats, *line.width, *line.height);
    // A camera that does not tell its formats is asked for the size itself.
    camera->SetStartFormat(nearest >= 0 ? formats[static_cast<std::size_t>(nearest)]
                                        : capture::TVideoFormat{*line.width, *line.height, 0, ""});
  }

  imaging::TBitmap picture;
  int frames = 0;
  bool taken = false;
  camera->SetOnSampleBufferReady([&](runtime::TObject* /*sender*/, std::int64_t /*time*/) {
    if (taken || frames++ < line.skip)
      return;
    camera->SampleBufferToBitmap(picture, true);
    taken = true;
  });
  // Whatever happens, the camera ends stopped and without this run's handler and format.
  struct TCameraReset {
    capture::TVideoCaptureDevice* camera;
    ~TCameraReset() {
      camera->StopCapture();
      camera->SetOnSampleBufferReady({});
      camera->SetStartFormat(std::nullopt);
    }
  } reset{camera};

  camera->StartCapture();
  if (camera->State() == capture::TCaptureDeviceState::Stopped) {
    const std::string reason = camera->LastStartError();
    return run.Fail(kExitNotStarted, "the camera " + Quoted(camera->Name()) + " did not start" +
                                         (reason.empty() ? std::string() : ": " + reason));
  }
  ServeUntil([&] { return taken; }, line.timeout_seconds);
  camera->StopCapture();
  if (!taken) {
    return run.Fail(kExitNoFrame, "no frame from the camera " + Quoted(camera->Name()) +
                                      " within " + SecondsText(line.timeout_seconds) + " s (" +
                                      std::to_string(frames) + " of " +
                                      std::to_string(line.skip + 1) + " frames came)");
  }

  const std::string file =
      line.output ? *line.output : SnapshotFileName(directory, line.name, Now());
  try {
    imaging::SaveToFile(picture, file);
  } catch (const runtime::Exception& e) {
    return run.Fail(kExitSaveFailed, "the picture could not be saved: " + e.Message());
  }
  run.Print(file + "\n");
  return kExitOk;
}

}  // namespace

int RunCommand(const TCommandLine& line, const TConsoleStreams& streams) {
  TRun run(streams);
  try {
    switch (line.command) {
      case TCommand::ListCameras:
        return ListCameras(run);
      case TCommand::ListFormats:
        return ListFormats(run, line);
      case TCommand::Snap:
        return Snap(run, line);
      default:
        return run.Fail(kExitFailure, "nothing to run");
    }
  } catch (const runtime::Exception& e) {
    return run.Fail(kExitFailure, e.Message());
  } catch (const std::exception& e) {
    return run.Fail(kExitFailure, e.what());
  } catch (...) {
    return run.Fail(kExitFailure, "an unknown error");
  }
}

}  // namespace app
