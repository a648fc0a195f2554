#include "app/camera/camera_form.h"

#include <algorithm>
#include <cmath>

#include "app/camera/camera_form_layout.h"
#include "app/camera/snapshot_file.h"
#include "capture/device/capture_device_manager.h"
#include "capture/device/video_capture_device.h"
#include "imaging/bitmap/bitmap.h"
#include "imaging/codecs/bitmap_files.h"
#include "imaging/control/image.h"
#include "runtime/thread.h"
#include "ui/controls/button.h"
#include "ui/controls/combo_box.h"
#include "ui/controls/edit.h"
#include "ui/controls/image.h"
#include "ui/controls/label.h"
#include "ui/controls/layout.h"
#include "ui/forms/form_layout.h"

namespace app {

#ifdef _WIN32
const std::string_view kDataDirectory = "C:\\Quorve\\Database";
const std::string_view kImageDirectory = "C:\\Quorve\\Database\\images";
const char kPathSeparator = '\\';
#else
const std::string_view kDataDirectory = "/srv/Quorve/Database";
const std::string_view kImageDirectory = "/srv/Quorve/Database/images";
const char kPathSeparator = '/';
#endif

TCameraForm* CameraForm = nullptr;

namespace {

constexpr char kWindowCaption[] = "Web camera and capture.";
constexpr char kNoCamera[] = "Video capture devices not available.";
constexpr char kSavedToProgramDirectory[] = "Picture will be saved to: ";
constexpr char kSavedToImageDirectory[] = "Pictures will be saved to:  ";
constexpr char kPictureSavedAs[] = "Picture saved as: ";

capture::TCaptureDeviceManager& Registry() {
  return capture::TCaptureDeviceManager::InternalGetCaptureDeviceManager();
}

std::string Quoted(const std::string& text) {
  return "\"" + text + "\"";
}

// "<what>." or, when the back end tells why, "<what>: <reason>".
std::string WithReason(const std::string& what, const capture::TVideoCaptureDevice& camera) {
  const std::string& reason = camera.LastStartError();
  return reason.empty() ? what + "." : what + ": " + reason;
}

}  // namespace

TCameraForm::TCameraForm() {
  auto handler = [this](void (TCameraForm::*method)(runtime::TObject*)) {
    return [this, method](runtime::TObject* sender) { (this->*method)(sender); };
  };
  ui::LoadFormLayout(*this, CameraFormLayout(),
                     ui::TLayoutBindings()
                         .Field("Layout1", Layout1)
                         .Field("Start", Start)
                         .Field("ComboBox1", ComboBox1)
                         .Field("Image1", Image1)
                         .Field("Snap", Snap)
                         .Field("Label1", Label1)
                         .Field("Edit1", Edit1)
                         .Field("Selectcamera", Selectcamera)
                         .Field("Label2", Label2)
                         .Field("Label3", Label3)
                         .Handler("FormCreate", handler(&TCameraForm::FormCreate))
                         .Handler("ComboBox1Change", handler(&TCameraForm::ComboBox1Change))
                         .Handler("StartClick", handler(&TCameraForm::StartClick))
                         .Handler("SnapClick", handler(&TCameraForm::SnapClick))
                         .Handler("FormActivate", handler(&TCameraForm::FormActivate))
                         .Handler("FormDestroy", handler(&TCameraForm::FormDestroy)));
  // The panel stays whole: the window is never made narrower than it or lower than its height.
  SetMinClientSize(Layout1->Width(), Layout1->Height());
  // Image1 takes the frame's shape (see FitImage1), so the picture fills it at any display
  // scale.
  Image1->Picture().SetWrapMode(imaging::TImageWrapMode::Stretch);
  SetOnResize([this](runtime::TObject* /*sender*/) { FitImage1(); });
}

TCameraForm::~TCameraForm() {
  ReleaseCameras();
  if (CameraForm == this)
    CameraForm = nullptr;
}

void TCameraForm::FormCreate(runtime::TObject* /*sender*/) {
  for (capture::TCaptureDevice* device :
       Registry().GetDevicesByMediaType(capture::TMediaType::Video)) {
    ComboBox1->AddItem(device->Name());
  }
}

void TCameraForm::ComboBox1Change(runtime::TObject* /*sender*/) {
  // The lookup returns the last device of that name of any kind; only a camera can be current.
  VideoCamera =
      dynamic_cast<capture::TVideoCaptureDevice*>(Registry().GetDevicesByName(ComboBox1->Text()));
  if (VideoCamera != nullptr)
    Start->SetEnabled(true);
}

void TCameraForm::StartClick(runtime::TObject* /*sender*/) {
  if (VideoCamera == nullptr) {
    SetCaption(kNoCamera);
    return;
  }
  if (VideoCamera->State() == capture::TCaptureDeviceState::Stopped) {
    if (std::find(handled_cameras_.begin(), handled_cameras_.end(), VideoCamera) ==
        handled_cameras_.end())
      handled_cameras_.push_back(VideoCamera);
    VideoCamera->SetOnSampleBufferReady(
        [this](runtime::TObject* sender, std::int64_t time) { SampleBufferReady(sender, time); });
    VideoCamera->StartCapture();
    if (VideoCamera->State() == capture::TCaptureDeviceState::Stopped) {
      // A start that failed: say so, and keep the button offering the start.
      Start->SetText("Start");
      throw ECameraNotStarted(
          WithReason("The camera " + Quoted(VideoCamera->Name()) + " did not start", *VideoCamera));
    }
    Start->SetText("Stop");
    Snap->SetEnabled(true);
  } else {
    VideoCamera->StopCapture();
    Start->SetText("Start");
    Snap->SetEnabled(false);
  }
}

void TCameraForm::SampleBufferReady(runtime::TObject* /*sender*/, std::int64_t /*time*/) {
  // A frame of an earlier camera after a lookup that found nothing: there is nothing to copy.
  if (VideoCamera == nullptr)
    return;
  runtime::TThread::Synchronize(runtime::TThread::CurrentThread(),
                                runtime::TThreadMethod::Bind<&TCameraForm::SampleBufferSync>(this));
  imaging::TBitmap& bitmap = Image1->Bitmap();
  frame_width_ = bitmap.Width();
  frame_height_ = bitmap.Height();
  FitImage1();
}

void TCameraForm::FitImage1() {
  if (frame_width_ <= 0 || frame_height_ <= 0)
    return;  // no frame yet: Image1 keeps its stored size
  // The part of the client area that the bottom panel leaves free.
  const float free_width = ClientWidth();
  const float free_height = std::max(ClientHeight() - Layout1->Height(), 0.0f);
  auto width = static_cast<float>(frame_width_);
  auto height = static_cast<float>(frame_height_);
  if (width > free_width || height > free_height) {
    // Too large: scaled down to fit with its aspect kept, in whole pixels; the side that
    // limits it takes the free part's whole length.
    if (free_width * height <= free_height * width) {
      height = std::floor(height * free_width / width);
      width = free_width;
    } else {
      width = std::floor(width * free_height / height);
      height = free_height;
    }
  }
  Image1->SetSize(width, height);
}

void TCameraForm::SampleBufferSync() {
  VideoCamera->SampleBufferToBitmap(Image1->Bitmap(), true);
}

void TCameraForm::SnapClick(runtime::TObject* /*sender*/) {
  if (VideoCamera == nullptr) {
    SetCaption(kNoCamera);
    return;
  }
  const TDateTime now = Now();
  VideoCamera->StopCapture();
  const std::string file_name = SnapshotFileName(SnapshotDirectory(sCameraDir), Edit1->Text(), now);
  imaging::SaveToFile(Image1->Bitmap(), file_name);
  Label3->SetText(kPictureSavedAs + file_name);
  Edit1->SetText("");
  VideoCamera->StartCapture();
  if (VideoCamera->State() == capture::TCaptureDeviceState::Stopped) {
    Start->SetText("Start");
    throw ECameraNotStarted(WithReason("The picture was saved, but the camera " +
                                           Quoted(VideoCamera->Name()) + " did not start again",
                                       *VideoCamera));
  }
}

void TCameraForm::FormActivate(runtime::TObject* /*sender*/) {
  SetCaption(kWindowCaption);
  Label3->SetText("");
  sCameraDir = DecideSaveDirectory();
  if (!sCameraDir.empty())
    Label2->SetText(kSavedToProgramDirectory + sCameraDir);
  else
    Label2->SetText(kSavedToImageDirectory + std::string(kImageDirectory));
}

void TCameraForm::FormDestroy(runtime::TObject* /*sender*/) {
  // No frame of any camera may reach the window from here on (a stop below, or the registry's
  // shutdown after the window has gone, serves main-thread calls, other cameras' frames too).
  ReleaseCameras();
  if (VideoCamera != nullptr)
    VideoCamera->StopCapture();
}

void TCameraForm::ReleaseCameras() {
  if (handled_cameras_.empty())
    return;
  // Only cameras the registry still lists: one it has removed since is gone with its handler.
  for (capture::TCaptureDevice* device :
       Registry().GetDevicesByMediaType(capture::TMediaType::Video)) {
    auto* camera = dynamic_cast<capture::TVideoCaptureDevice*>(device);
    if (camera != nullptr && std::find(handled_cameras_.begin(), handled_cameras_.end(), camera) !=
                                 handled_cameras_.end())
      camera->SetOnSampleBufferReady({});
  }
  handled_cameras_.clear();
}

}  // namespace app
