// The camera list, the current camera, the start/stop toggle and the live picture: FormCreate,
// ComboBox1Change, StartClick, SampleBufferReady/SampleBufferSync and FormDestroy.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "app/support/camera_form_fixture.h"
#include "imaging/bitmap/bitmap.h"
#include "imaging/bitmap/bitmap_data.h"
#include "ui/controls/button.h"
#include "ui/controls/combo_box.h"
#include "ui/controls/image.h"
#include "ui/controls/label.h"
#include "ui/controls/layout.h"

namespace {

using capture::TCaptureDeviceState;

constexpr std::uint32_t kRed = 0xFFFF0000;  // B G R A in memory: 00 00 FF FF
constexpr std::uint32_t kBlue = 0xFF0000FF;

// The colour of the picture's pixel (x, y) as 0xAARRGGBB; 0 for an empty picture.
std::uint32_t PixelOf(imaging::TBitmap& bitmap, int x, int y) {
  imaging::TBitmapData data;
  if (!bitmap.Map(imaging::TMapAccess::Read, data))
    return 0;
  std::uint32_t pixel = 0;
  std::memcpy(&pixel,
              static_cast<const std::uint8_t*>(data.Data) +
                  static_cast<std::ptrdiff_t>(y) * data.Pitch + static_cast<std::ptrdiff_t>(x) * 4,
              4);
  bitmap.Unmap(data);
  return pixel;
}

class CameraPreviewTest : public app_test::TCameraFormFixture {
 protected:
  std::string StartText() { return Form().Start->Text(); }
  bool StartEnabled() { return Form().Start->Enabled(); }
  bool SnapEnabled() { return Form().Snap->Enabled(); }
  // The window over cameras named `names`, the first chosen and Start clicked.
  void StartFirstOf(const std::vector<std::string>& names) {
    for (const std::string& name : names)
      AddCamera(name);
    MakeWindow();
    Choose(0);
    ClickStart();
  }
};

TEST_F(CameraPreviewTest, TheListShowsEveryCameraInTheRegistrysOrderWithNothingChosen) {
  AddAudioInput("Microphone");
  AddCamera("Camera B");
  AddCamera("Camera A");
  AddCamera("camera a");
  MakeWindow();
  EXPECT_EQ(Form().ComboBox1->Items(),
            (std::vector<std::string>{"Camera B", "Camera A", "camera a"}));
  EXPECT_EQ(Form().ComboBox1->ItemIndex(), -1);
  EXPECT_EQ(Form().VideoCamera, nullptr);  // filling the list chose nothing
  EXPECT_FALSE(StartEnabled());
  EXPECT_TRUE(SnapEnabled());
  EXPECT_EQ(StartText(), "Start");
}

TEST_F(CameraPreviewTest, WithoutCamerasTheListStaysEmptyAndStartCannotBeEnabled) {
  AddAudioInput("Microphone");
  MakeWindow();
  EXPECT_EQ(Form().ComboBox1->Count(), 0);
  Choose(0);
  EXPECT_FALSE(StartEnabled());
  EXPECT_EQ(Form().VideoCamera, nullptr);
}

TEST_F(CameraPreviewTest, TwoCamerasOfOneNameMakeTheLaterCurrentWhicheverIsChosen) {
  AddCamera("USB Camera");
  AddCamera("usb camera");
  MakeWindow();
  Choose(0);
  EXPECT_EQ(Form().VideoCamera, &Camera(1));
  Choose(1);
  EXPECT_EQ(Form().VideoCamera, &Camera(1));
  EXPECT_TRUE(StartEnabled());
}

TEST_F(CameraPreviewTest, OnlyACameraOfTheChosenNameBecomesCurrent) {
  // Audio inputs come first on every back end, so a camera of the same name wins the lookup.
  AddAudioInput("Device");
  AddCamera("Device");
  // Should an input of that name come last, the lookup finds no camera.
  AddCamera("Headset");
  AddAudioInput("headset");
  MakeWindow();
  Choose(1);
  EXPECT_EQ(Form().VideoCamera, nullptr);
  EXPECT_FALSE(StartEnabled());  // a lookup that found nothing enables nothing
  Choose(0);
  EXPECT_EQ(Form().VideoCamera, &Camera(0));
  EXPECT_TRUE(StartEnabled());
}

// The window's camera state through the transitions of the toggle, step by step.
TEST_F(CameraPreviewTest, TheToggleFollowsTheCurrentCamerasState) {
  AddCamera("Camera A");
  MakeWindow();
  struct TStep {
    const char* what;
    std::function<void()> act;
    TCaptureDeviceState state;
    const char* start_text;
    bool start_enabled;
    bool snap_enabled;
  };
  const TStep steps[] = {
      {"created", [] {}, TCaptureDeviceState::Stopped, "Start", false, true},
      {"chosen", [&] { Choose(0); }, TCaptureDeviceState::Stopped, "Start", true, true},
      {"started", [&] { ClickStart(); }, TCaptureDeviceState::Capturing, "Stop", true, true},
      {"stopped", [&] { ClickStart(); }, TCaptureDeviceState::Stopped, "Start", true, false},
      {"started again", [&] { ClickStart(); }, TCaptureDeviceState::Capturing, "Stop", true, true},
  };
  for (const TStep& step : steps) {
    step.act();
    SCOPED_TRACE(step.what);
    EXPECT_EQ(Camera(0).State(), step.state);
    EXPECT_EQ(StartText(), step.start_text);
    EXPECT_EQ(StartEnabled(), step.start_enabled);
    EXPECT_EQ(SnapEnabled(), step.snap_enabled);
  }
  EXPECT_EQ(Camera(0).Starts(), 2);
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(CameraPreviewTest, FramesAppearAtTheirSizeCentredAboveThePanelAndStayAfterStop) {
  StartFirstOf({"Camera A"});
  ASSERT_TRUE(Camera(0).Deliver(320, 240, kRed));
  EXPECT_EQ(Form().Image1->BoundsRect(), (imaging::TRectF{160, 80, 480, 320}));
  EXPECT_EQ(PixelOf(Form().Image1->Bitmap(), 5, 5), kRed);
  // Stopping keeps the last frame.
  ASSERT_TRUE(Camera(0).Deliver(800, 600, kBlue));
  ClickStart();
  EXPECT_EQ(Form().Image1->Bitmap().Width(), 800);
  EXPECT_EQ(PixelOf(Form().Image1->Bitmap(), 5, 5), kBlue);
  EXPECT_FALSE(Camera(0).Deliver(320, 240, kRed));
}

TEST_F(CameraPreviewTest, AFrameLargerThanTheFreeAreaIsScaledDownToFitItWithItsAspectKept) {
  struct TCase {
    int width, height;         // the frame
    float client_w, client_h;  // the window's client area (the panel takes 128 of its height)
    imaging::TRectF shown;     // where Image1 lies
  };
  const TCase cases[] = {
      {640, 400, 640, 528, {0, 0, 640, 400}},        // fits exactly: its own size
      {640, 480, 640, 528, {53, 0, 586, 400}},       // 400 / 480 of it, centred across
      {1280, 720, 640, 528, {0, 20, 640, 380}},      // half size, centred down
      {1920, 1080, 640, 528, {0, 20, 640, 380}},     // a third
      {1920, 1080, 1000, 700, {0, 5, 1000, 567}},    // after a resize: 1000 / 1920 of it
      {1280, 720, 1400, 1000, {60, 76, 1340, 796}},  // a larger window: its own size again
      {300, 200, 640, 528, {170, 100, 470, 300}},    // a small one stays as it is
  };
  StartFirstOf({"Camera A"});
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " in " +
                 std::to_string(static_cast<int>(c.client_w)) + "x" +
                 std::to_string(static_cast<int>(c.client_h)));
    // The window is sized first, then the frame comes; and the other way round.
    WindowOf(Form()).Resize(c.client_w, c.client_h);
    ASSERT_TRUE(Camera(0).Deliver(c.width, c.height, kBlue));
    EXPECT_EQ(Form().Image1->BoundsRect(), c.shown);
    WindowOf(Form()).Resize(640, 528);
    WindowOf(Form()).Resize(c.client_w, c.client_h);
    EXPECT_EQ(Form().Image1->BoundsRect(), c.shown);
    // The picture keeps the frame's full size.
    EXPECT_EQ(Form().Image1->Bitmap().Width(), c.width);
    EXPECT_EQ(Form().Image1->Bitmap().Height(), c.height);
    // The panel lies below the picture at the window's full width.
    EXPECT_EQ(Form().Layout1->BoundsRect(),
              (imaging::TRectF{0, c.client_h - 128, c.client_w, c.client_h}));
    EXPECT_LE(Form().Image1->BoundsRect().Bottom, Form().Layout1->Top());
  }
}

TEST_F(CameraPreviewTest, ChoosingAnotherCameraDuringAPreviewFreezesThePictureUntilItStarts) {
  StartFirstOf({"Camera A", "Camera B"});
  ASSERT_TRUE(Camera(0).Deliver(320, 240, kRed));
  Choose(1);
  // The earlier camera goes on; its frames copy nothing from the idle current one.
  EXPECT_EQ(Camera(0).State(), TCaptureDeviceState::Capturing);
  EXPECT_EQ(StartText(), "Stop");
  ASSERT_TRUE(Camera(0).Deliver(640, 480, kBlue));
  EXPECT_EQ(PixelOf(Form().Image1->Bitmap(), 5, 5), kRed);
  EXPECT_EQ(Form().Image1->Width(), 320.0f);
  // The button starts the newly chosen camera, which is stopped: both capture.
  ClickStart();
  EXPECT_EQ(Camera(1).State(), TCaptureDeviceState::Capturing);
  EXPECT_EQ(Camera(0).State(), TCaptureDeviceState::Capturing);
  EXPECT_EQ(StartText(), "Stop");
  ASSERT_TRUE(Camera(1).Deliver(200, 100, kBlue));
  EXPECT_EQ(PixelOf(Form().Image1->Bitmap(), 5, 5), kBlue);
  EXPECT_EQ(Form().Image1->Width(), 200.0f);
}

TEST_F(CameraPreviewTest, ALookupThatFindsNothingLeavesNoCameraAndSkipsTheEarlierOnesFrames) {
  StartFirstOf({"Camera A", "Camera B"});
  ASSERT_TRUE(Camera(0).Deliver(320, 240, kRed));
  Camera(1).SetName("Camera B (unplugged)");
  Choose(1);
  EXPECT_EQ(Form().VideoCamera, nullptr);
  EXPECT_TRUE(StartEnabled());
  // Frames of the camera that still runs reach the window and are skipped.
  ASSERT_TRUE(Camera(0).Deliver(640, 480, kBlue));
  EXPECT_EQ(Form().Image1->Width(), 320.0f);
  EXPECT_EQ(PixelOf(Form().Image1->Bitmap(), 5, 5), kRed);
  // The toggle has nothing to act on.
  ClickStart();
  EXPECT_EQ(Form().Caption(), "Video capture devices not available.");
  EXPECT_EQ(StartText(), "Stop");
  // The next activation puts the caption back.
  SwitchAwayAndBack();
  EXPECT_EQ(Form().Caption(), "Web camera and capture.");
}

TEST_F(CameraPreviewTest, ACameraThatDoesNotStartIsReportedAndTheButtonOffersTheStartAgain) {
  StartFirstOf({"Camera A", "Camera B"});
  ASSERT_EQ(StartText(), "Stop");
  // Another camera chosen during the preview, and it does not start.
  Choose(1);
  Camera(1).SetFailStart(true);
  ClickStart();
  EXPECT_EQ(Camera(1).State(), TCaptureDeviceState::Stopped);
  EXPECT_EQ(StartText(), "Start");
  EXPECT_TRUE(SnapEnabled());
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].text, "The camera \"Camera B\" did not start.");
  // The next click tries again, and this time the camera starts.
  Camera(1).SetFailStart(false);
  ClickStart();
  EXPECT_EQ(Camera(1).State(), TCaptureDeviceState::Capturing);
  EXPECT_EQ(StartText(), "Stop");
  EXPECT_EQ(Camera(1).Starts(), 2);
  EXPECT_EQ(Boxes().size(), 1u);
}

TEST_F(CameraPreviewTest, ClosingDuringAPreviewStopsTheCurrentCameraWhileTheControlsExist) {
  StartFirstOf({"Camera A", "Camera B"});
  Choose(1);
  ClickStart();
  bool controls_existed = false;
  app::TCameraForm* form = form_.get();
  Camera(1).SetOnStop([&] {
    controls_existed = form->FindControl("Image1") != nullptr && form->Image1->Peer() != nullptr;
  });
  form_.reset();
  EXPECT_TRUE(controls_existed);
  EXPECT_EQ(Camera(1).State(), TCaptureDeviceState::Stopped);
  // A camera that is not current is left to the registry.
  EXPECT_EQ(Camera(0).State(), TCaptureDeviceState::Capturing);
}

// Two cameras started, a third entry chosen, the window closed: a frame of either camera that
// still arrives (the registry's shutdown serves the main thread's queue while it stops them)
// must not reach the destroyed window; each camera's handler is gone with it.
TEST_F(CameraPreviewTest, NoFrameOfAnyStartedCameraReachesAClosedWindow) {
  StartFirstOf({"Camera A", "Camera B", "Camera C"});
  Choose(1);
  ClickStart();
  Choose(2);
  ASSERT_EQ(Camera(0).State(), TCaptureDeviceState::Capturing);
  ASSERT_EQ(Camera(1).State(), TCaptureDeviceState::Capturing);
  form_.reset();
  for (std::size_t camera = 0; camera < 2; ++camera) {
    SCOPED_TRACE(camera);
    EXPECT_FALSE(Camera(camera).OnSampleBufferReady());
    EXPECT_TRUE(Camera(camera).Deliver(32, 16, kRed));  // raised to no handler
    EXPECT_EQ(Camera(camera).Copies(), 0);
  }
}

}  // namespace
