#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/exception.h"
#include "ui/forms/form.h"

namespace capture {
class TVideoCaptureDevice;
}

namespace ui {
class TButton;
class TComboBox;
class TEdit;
class TImage;
class TLabel;
class TLayout;
}  // namespace ui

namespace app {

// The macro inherits the base's constructors by its unqualified name.
using runtime::Exception;

// A camera that was asked to start and did not.
RUNTIME_EXCEPTION_CLASS(ECameraNotStarted, Exception);

// The program's one window: a list of the cameras, a start/stop toggle for the live preview,
// the live picture, an optional name and a button that saves the picture on screen as a BMP
// file in the save location decided at each activation.
//
// Every handler runs on the main thread. Frames reach SampleBufferReady there, raised by the
// current camera while its delivering thread waits (so the frame cannot change meanwhile). The
// window refers to its current camera without owning it: the device registry owns every
// device.
class TCameraForm : public ui::TForm {
 public:
  // Builds the window from its stored layout (see CameraFormLayout); MakeForm then runs
  // FormCreate.
  TCameraForm();
  ~TCameraForm() override;

  std::string_view ClassName() const override { return "TCameraForm"; }

  // The stored layout's controls, owned by the form (these only refer to them).
  ui::TLayout* Layout1 = nullptr;
  ui::TButton* Start = nullptr;
  ui::TComboBox* ComboBox1 = nullptr;
  ui::TImage* Image1 = nullptr;
  ui::TButton* Snap = nullptr;
  ui::TLabel* Label1 = nullptr;
  ui::TEdit* Edit1 = nullptr;
  ui::TLabel* Selectcamera = nullptr;
  ui::TLabel* Label2 = nullptr;
  ui::TLabel* Label3 = nullptr;

  // Fills the camera list from the device registry (which this first call builds).
  void FormCreate(runtime::TObject* sender);
  // The user chose an entry: its device becomes the current camera (none when not found).
  void ComboBox1Change(runtime::TObject* sender);
  // Starts the current camera when it is stopped, stops it when it captures. A camera that does
  // not start is reported in the error box; the button then reads "Start".
  void StartClick(runtime::TObject* sender);
  // One frame of a camera: copies the current camera's latest frame into Image1 and sizes
  // Image1 to it (see FitImage1). Skipped when there is no current camera.
  void SampleBufferReady(runtime::TObject* sender, std::int64_t time);
  void SampleBufferSync();
  // Stops the current camera, saves Image1's picture, reports the file, clears the name and
  // starts the camera again.
  void SnapClick(runtime::TObject* sender);
  // Image1 at the last frame's size when that fits the part of the client area above the
  // panel, else scaled down to fit there with its aspect kept; its alignment centres it. The
  // bitmap keeps the frame's full size. Runs after each frame and each change of the client
  // size.
  void FitImage1();
  // Caption, result line and the save location, decided anew.
  void FormActivate(runtime::TObject* sender);
  // Removes the window's frame handler from every camera it started, then stops the current
  // camera while every control still exists.
  void FormDestroy(runtime::TObject* sender);

  // The current camera, or none. Not owning: the device registry owns it.
  capture::TVideoCaptureDevice* VideoCamera = nullptr;

 private:
  // Clears the frame handler of every camera in handled_cameras_ that the registry still lists.
  void ReleaseCameras();

  // Cameras this window has set its frame handler on (not owning; the registry owns them).
  std::vector<capture::TVideoCaptureDevice*> handled_cameras_;
  // Empty: the fixed image directory; otherwise the program's directory with its separator.
  std::string sCameraDir;
  // The last frame's size in pixels (0 before the first).
  int frame_width_ = 0;
  int frame_height_ = 0;
};

// The one camera window, owned by the application; set by CreateForm when the loop starts.
extern TCameraForm* CameraForm;

// The fixed places and texts of the window on this target.
extern const std::string_view kDataDirectory;   // "C:\Quorve\Database" or "/srv/Quorve/Database"
extern const std::string_view kImageDirectory;  // ...\images or .../images
extern const char kPathSeparator;               // '\' or '/'

}  // namespace app
