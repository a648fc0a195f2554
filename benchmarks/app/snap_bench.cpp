// Snap of a 1920x1080 test camera through the real program's parts: the camera window
// (TCameraForm with the target's own peers), the codecs and the target's capture back end
// (the GStreamer test camera on Linux, a 1920x1080 virtual camera through DirectShow, VMR-9
// and Direct3D 9 under Wine). The window is built and shown as the program's Run does, a
// camera is chosen and started through the controls, then each run clicks Snap (the button's
// native click entry, so SnapClick runs as for a user) and measures
//  - from the click to the picture's file closed under its name (stamped when the ".bmp"
//    codec's save returns), and
//  - from the click to the next frame shown (the restarted camera's first frame copied into
//    Image1 by the window's frame handler and the messages that follow handled, its repaint
//    among them),
// against a baseline of the same run: writing the same bytes to a new file in the same
// directory, plus one start of the same camera (same device, same size) until its first frame
// is shown the same way. Medians of interleaved runs; prints figures and ratios, asserts
// nothing.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/camera/camera_form.h"
#include "benchmarks/app/bench_camera.h"
#include "benchmarks/app/bench_program.h"
#include "capture/device/capture_device_manager.h"
#include "capture/device/video_capture_device.h"
#include "imaging/codecs/bitmap_codec.h"
#include "imaging/codecs/bitmap_codec_manager.h"
#include "runtime/application.h"
#include "runtime/exception.h"
#include "runtime/platform.h"
#include "ui/controls/button.h"
#include "ui/controls/combo_box.h"
#include "ui/controls/label.h"
#include "ui/forms/form.h"

namespace {

using bench::Clock;

constexpr int kRuns = 11;
constexpr auto kFrameLimit = std::chrono::seconds(30);
constexpr std::string_view kSavedPrefix = "Picture saved as: ";

// ---- The ".bmp" codec, timed ----

// When the last save of the timed codec returned: the file is closed and has its name.
Clock::time_point g_saved_at;

// The registered ".bmp" codec with a time stamp after each save; everything else is the
// wrapped codec's own.
class TTimedSaveCodec final : public imaging::TCustomBitmapCodec {
 public:
  explicit TTimedSaveCodec(std::unique_ptr<imaging::TCustomBitmapCodec> inner)
      : inner_(std::move(inner)) {}

  bool LoadFromFile(const std::string& file_name, imaging::TBitmapSurface& bitmap,
                    int32_t max_size_limit) override {
    return inner_->LoadFromFile(file_name, bitmap, max_size_limit);
  }
  bool LoadThumbnailFromFile(const std::string& file_name, float fit_width, float fit_height,
                             bool use_embedded, imaging::TBitmapSurface& bitmap) override {
    return inner_->LoadThumbnailFromFile(file_name, fit_width, fit_height, use_embedded, bitmap);
  }
  bool LoadFromStream(runtime::TStream& stream, imaging::TBitmapSurface& bitmap,
                      int32_t max_size_limit) override {
    return inner_->LoadFromStream(stream, bitmap, max_size_limit);
  }
  bool SaveToFile(const std::string& file_name, const imaging::TBitmapSurface& bitmap,
                  const imaging::TBitmapCodecSaveParams* save_params) override {
    const bool saved = inner_->SaveToFile(file_name, bitmap, save_params);
    g_saved_at = Clock::now();
    return saved;
  }
  bool SaveToStream(runtime::TStream& stream, const imaging::TBitmapSurface& bitmap,
                    const std::string& extension,
                    const imaging::TBitmapCodecSaveParams* save_params) override {
    return inner_->SaveToStream(stream, bitmap, extension, save_params);
  }

 private:
  std::unique_ptr<imaging::TCustomBitmapCodec> inner_;
};

class TTimedSaveCodecClass final : public imaging::TCustomBitmapCodecClass {
 public:
  // Not owning: codec classes are static objects.
  const imaging::TCustomBitmapCodecClass* inner = nullptr;

  std::string_view ClassName() const override { return inner->ClassName(); }
  imaging::TImageSizeF GetImageSize(const std::string& file_name) const override {
    return inner->GetImageSize(file_name);
  }
  bool IsValid(runtime::TStream& stream) const override { return inner->IsValid(stream); }
  std::unique_ptr<imaging::TCustomBitmapCodec> Create() const override {
    return std::make_unique<TTimedSaveCodec>(inner->Create());
  }
};

TTimedSaveCodecClass g_timed_bmp;

// Puts the timed codec in the place of the registered ".bmp" one (the last registered, which
// the registry uses); false when there is none.
bool TimeBmpSaves() {
  const auto* descriptor = imaging::TBitmapCodecManager::FindBitmapCodecDescriptor(".bmp");
  if (descriptor == nullptr || !descriptor->CanSave)
    return false;
  g_timed_bmp.inner = descriptor->BitmapCodecClass;
  const std::string description = descriptor->Description;
  imaging::TBitmapCodecManager::UnregisterBitmapCodecClass(".bmp");
  imaging::TBitmapCodecManager::RegisterBitmapCodecClass(".bmp", description, true, g_timed_bmp);
  return true;
}

std::filesystem::path PathOf(const std::string& utf8) {
  return {std::u8string(utf8.begin(), utf8.end())};
}

struct TFigures {
  std::vector<double> snap_to_file;
  std::vector<double> snap_to_frame;
  std::vector<double> write_only;
  std::vector<double> write_and_start;
  std::vector<double> start_only;
  std::vector<double> stop_only;
  std::uintmax_t file_bytes = 0;
};

// The benchmark proper, inside the program's start-up (platform, codecs, capture modules).
int Bench() {
  const std::string camera_name = bench::AddBenchCamera();
  if (camera_name.empty()) {
    std::printf("snap: no 1920x1080 test camera could be added\n");
    return 1;
  }
  if (!TimeBmpSaves()) {
    std::printf("snap: no codec saves \".bmp\"\n");
    return 1;
  }

  // The program's entry, with the loop driven here: Initialize, CreateForm, then what Run does
  // before its loop (the forms built and the main form shown, the title brought up to date).
  runtime::Application->Initialize();
  runtime::Application->CreateForm(ui::FormFactory<app::TCameraForm>(), app::CameraForm);
  runtime::AddExitProc(runtime::DoneApplication);
  runtime::Application->RealCreateForms();
  if (auto* platform = dynamic_cast<runtime::TPlatform*>(runtime::Application->AppService()))
    platform->UpdateAppTitle();
  const runtime::TTimerHandle tick = runtime::Application->TimerService()->CreateTimer(20, [] {});
  app::TCameraForm& form = *app::CameraForm;

  const std::vector<std::string>& items = form.ComboBox1->Items();
  const auto entry = std::find(items.begin(), items.end(), camera_name);
  if (entry == items.end()) {
    std::printf("snap: the window does not list \"%s\"\n", camera_name.c_str());
    return 1;
  }
  form.ComboBox1->PeerItemChosen(static_cast<int>(std::distance(items.begin(), entry)));
  try {
    form.Start->PeerClicked();
  } catch (const runtime::Exception& e) {
    std::printf("snap: %s\n", e.Message().c_str());
    return 1;
  }
  if (form.VideoCamera == nullptr ||
      form.VideoCamera->State() != capture::TCaptureDeviceState::Capturing) {
    std::printf("snap: \"%s\" did not start\n", camera_name.c_str());
    return 1;
  }
  capture::TVideoCaptureDevice& camera = *form.VideoCamera;

  // The window's own frame handler (as StartClick attached it), counted and stamped.
  std::uint64_t frames = 0;
  camera.SetOnSampleBufferReady([&](runtime::TObject* sender, std::int64_t time) {
    form.SampleBufferReady(sender, time);
    ++frames;
  });
  // Waits for the next frame after `before` and then handles what is pending (the repaint);
  // the time it is shown, or nothing when no frame came.
  auto next_frame_shown = [&](std::uint64_t before) -> std::optional<Clock::time_point> {
    if (!bench::PumpUntil([&] { return frames > before; }, kFrameLimit))
      return std::nullopt;
    runtime::Application->ProcessMessages();
    return Clock::now();
  };
  if (!bench::PumpUntil([&] { return frames >= 10; }, kFrameLimit)) {
    std::printf("snap: \"%s\" delivered %llu frames, not 10\n", camera_name.c_str(),
                static_cast<unsigned long long>(frames));
    return 1;
  }

  TFigures figures;
  std::vector<char> bytes;
  int status = 0;
  for (int run = 0; run <= kRuns && status == 0; ++run) {
    // Snap, with the preview running for a few frames first.
    if (!bench::PumpUntil([&, start = frames] { return frames >= start + 3; }, kFrameLimit)) {
      std::printf("snap: the preview stopped before run %d\n", run);
      status = 1;
      break;
    }
    g_saved_at = {};
    const auto clicked = Clock::now();
    const std::uint64_t at_click = frames;
    try {
      form.Snap->PeerClicked();
    } catch (const runtime::Exception& e) {
      std::printf("snap: %s\n", e.Message().c_str());
      status = 1;
      break;
    }
    const auto shown = next_frame_shown(at_click);
    const std::string label = form.Label3->Text();
    if (!shown || g_saved_at == Clock::time_point{} ||
        label.compare(0, kSavedPrefix.size(), kSavedPrefix) != 0) {
      std::printf("snap: run %d saved nothing or showed no frame after it (Label3 \"%s\")\n", run,
                  label.c_str());
      status = 1;
      break;
    }
    const std::filesystem::path saved = PathOf(label.substr(kSavedPrefix.size()));
    if (bytes.empty()) {
      std::ifstream in(saved, std::ios::binary);
      char buffer[65536];
      while (in.read(buffer, sizeof buffer) || in.gcount() > 0)
        bytes.insert(bytes.end(), buffer, buffer + in.gcount());
      figures.file_bytes = bytes.size();
    }
    std::error_code ignored;
    std::filesystem::remove(saved, ignored);

    // Baseline: the same bytes into a new file beside it, then one start of the same camera
    // until its first frame is shown.
    const auto stop_begun = Clock::now();
    camera.StopCapture();
    const auto stopped = Clock::now();
    runtime::Application->ProcessMessages();
    const std::filesystem::path plain = saved.parent_path() / "snap_bench_plain_write.bmp";
    const auto write_begun = Clock::now();
    {
      std::ofstream out(plain, std::ios::binary | std::ios::trunc);
      out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
      out.close();
      if (!out) {
        std::printf("snap: could not write %s\n", plain.string().c_str());
        status = 1;
      }
    }
    const auto written = Clock::now();
    const std::uint64_t at_start = frames;
    camera.StartCapture();
    const auto baseline_shown = next_frame_shown(at_start);
    std::filesystem::remove(plain, ignored);
    if (!baseline_shown) {
      std::printf("snap: the camera showed no frame after its start in run %d\n", run);
      status = 1;
      break;
    }
    if (run == 0)
      continue;  // warm-up: first file, first encoder, caches
    figures.snap_to_file.push_back(bench::Milliseconds(g_saved_at - clicked));
    figures.snap_to_frame.push_back(bench::Milliseconds(*shown - clicked));
    figures.write_only.push_back(bench::Milliseconds(written - write_begun));
    figures.write_and_start.push_back(bench::Milliseconds(*baseline_shown - write_begun));
    figures.start_only.push_back(bench::Milliseconds(*baseline_shown - written));
    figures.stop_only.push_back(bench::Milliseconds(stopped - stop_begun));
  }
  runtime::Application->TimerService()->DestroyTimer(tick);
  if (status != 0)
    return status;

  const double to_file = bench::Median(figures.snap_to_file);
  const double to_frame = bench::Median(figures.snap_to_frame);
  const double write = bench::Median(figures.write_only);
  const double write_start = bench::Median(figures.write_and_start);
  std::printf("Snap of \"%s\" (1920x1080) through the camera window, %d runs, medians:\n",
              camera_name.c_str(), kRuns);
  std::printf(
      "  click to file closed       %8.2f ms   baseline %8.2f ms (the same %llu bytes written to a "
      "new file)   ratio %.2fx of the baseline\n",
      to_file, write, static_cast<unsigned long long>(figures.file_bytes), to_file / write);
  std::printf(
      "  click to next frame shown  %8.2f ms   baseline %8.2f ms (that write, then one start of "
      "the "
      "camera to its first frame shown: %.2f ms)   ratio %.2fx of the baseline\n",
      to_frame, write_start, bench::Median(figures.start_only), to_frame / write_start);
  std::printf("  for reference: one stop of the capturing camera %.2f ms\n",
              bench::Median(figures.stop_only));
  return 0;
}

}  // namespace

int main() {
  return bench::RunBenchProgram(runtime::CreatePlatform, "snap", Bench);
}
