// The real Windows program with --test-camera under Wine, used as a person would: choose a
// camera, start the preview, type a name, snap, stop, switch away and back, save where it
// cannot, a camera in use, resize and close during a preview. The pictures are checked on the
// screen and in the files against the virtual camera's pattern.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "app/support/snapshot_files.h"
#include "app/windows/support/pattern_picture.h"
#include "app/windows/support/program_fixture.h"
#include "capture/windows/support/registered_cameras.h"

namespace {

namespace vc = capture::virtual_camera;
using e2e::Pictures;
using e2e::Stamp;
using e2e::TFramePlace;
using e2e::TProgramWindow;
using e2e::WaitUntil;
using std::chrono::seconds;

// The virtual cameras of --test-camera (capture/windows/virtual_test_cameras.h).
constexpr char kRgbCamera[] = "Virtual Camera";          // RGB32 640 x 480
constexpr char kYuy2Camera[] = "Virtual Camera (YUY2)";  // YUY2 1280 x 720
constexpr char kBusyCamera[] = "Virtual Camera (busy)";
constexpr char kSilentCamera[] = "Virtual Camera (silent)";  // starts, sends no frame

class ProgramCameraTest : public e2e::TProgramFixture {
 protected:
  // The program with the test cameras, the camera `name` chosen and started.
  std::unique_ptr<TProgramWindow> StartPreview(const std::string& name) {
    auto program = Start({"--test-camera"});
    EXPECT_TRUE(program->ChooseCamera(name)) << name;
    EXPECT_TRUE(program->Enabled("Start"));
    program->Click("Start");
    EXPECT_TRUE(WaitUntil([&] { return program->Text("Start") == "Stop"; }));
    return program;
  }
  // Where a width x height frame shows: at its own size when it fits the part above the panel,
  // else scaled down to fit it with its aspect kept; centred there.
  static TFramePlace FittedFrame(TProgramWindow& program, vc::TPatternFormat format, int width,
                                 int height) {
    const SIZE client = program.ClientSize();
    const int free_width = client.cx;
    const int free_height = std::max(client.cy - 128, 0L);
    int w = width;
    int h = height;
    if (w > free_width || h > free_height) {
      if (static_cast<long long>(free_width) * h <= static_cast<long long>(free_height) * w) {
        h = static_cast<int>(static_cast<long long>(h) * free_width / w);
        w = free_width;
      } else {
        w = static_cast<int>(static_cast<long long>(w) * free_height / h);
        h = free_height;
      }
    }
    return {format, (free_width - w) / 2, (free_height - h) / 2, w, h};
  }
  // The frame the window shows at `place` in the part the panel leaves free, -1 for none.
  static long ShownFrame(TProgramWindow& program, const TFramePlace& place) {
    const SIZE client = program.ClientSize();
    return e2e::ShownFrame(program.Screenshot(), place, {0, 0, client.cx, client.cy - 128});
  }
  // Whether Image1 has the place's size and position, and the window shows one whole frame
  // there (exactly at its own size, as a scaled pattern otherwise) with the window's face
  // beside it wherever the free part has room.
  static bool ShowsFrameAt(TProgramWindow& program, const TFramePlace& place, bool scaled) {
    const RECT image = program.ControlRect("Image1");
    if (image.left != place.left || image.top != place.top ||
        image.right - image.left != place.width || image.bottom - image.top != place.height) {
      return false;
    }
    const RECT at{place.left, place.top, place.left + place.width, place.top + place.height};
    const e2e::TPicture shot = program.Screenshot();
    if (!(scaled ? e2e::ShowsScaledPattern(shot, at) : ShownFrame(program, place) >= 0))
      return false;
    const std::uint32_t face = e2e::FaceColour();
    const SIZE client = program.ClientSize();
    const int free_bottom = client.cy - 128;
    return (at.left < 2 || e2e::IsPlain(shot, {at.left - 2, at.top, at.left, at.bottom}, face)) &&
           (at.top < 2 || e2e::IsPlain(shot, {at.left, at.top - 2, at.right, at.top}, face)) &&
           (at.bottom > free_bottom - 2 ||
            e2e::IsPlain(shot, {at.left, at.bottom, at.right, at.bottom + 2}, face));
  }
  // What the window shows at `place`.
  static e2e::TPicture PictureAt(TProgramWindow& program, const TFramePlace& place) {
    return program.Screenshot().Crop(
        {place.left, place.top, place.left + place.width, place.top + place.height});
  }
  // Whether the picture keeps changing (a preview runs).
  static bool PreviewRuns(TProgramWindow& program, const TFramePlace& place) {
    const e2e::TPicture first = PictureAt(program, place);
    return WaitUntil([&] { return PictureAt(program, place) != first; });
  }
  // Whether the picture stands still: the same twice, 300 ms apart (nine frames at 30 per
  // second).
  static bool PreviewStandsStill(TProgramWindow& program, const TFramePlace& place) {
    return WaitUntil([&] {
      const e2e::TPicture before = PictureAt(program, place);
      WaitUntil([] { return false; }, std::chrono::milliseconds(300));
      return PictureAt(program, place) == before;
    });
  }
};

TEST_F(ProgramCameraTest, TheTestCamerasAreListedAndNoneIsChosen) {
  auto program = Start({"--test-camera"});
  EXPECT_EQ(program->CameraList(),
            (std::vector<std::string>{kRgbCamera, kYuy2Camera, kBusyCamera, kSilentCamera,
                                      "Virtual Camera (Full HD 60)", "Virtual Camera (4K)"}));
  EXPECT_FALSE(program->Enabled("Start"));
  EXPECT_TRUE(program->Enabled("Snap"));
  EXPECT_EQ(program->Text("Start"), "Start");
}

TEST_F(ProgramCameraTest, CamerasThatTheSystemListsAlreadyAreNotAddedAgain) {
  // The virtual camera registered with the system, as regsvr32 does: its two cameras are listed
  // once, by the system, and --test-camera adds only the others.
  capture::testing_support::TComApartment com;
  capture::testing_support::TRegisteredCameras registered(
      capture::virtual_camera::DefaultVirtualCameraInstances());
  auto program = Start({"--test-camera"});
  EXPECT_EQ(program->CameraList(),
            (std::vector<std::string>{kRgbCamera, kYuy2Camera, kBusyCamera, kSilentCamera,
                                      "Virtual Camera (Full HD 60)", "Virtual Camera (4K)"}));
  // The system's camera runs.
  ASSERT_TRUE(program->ChooseCamera(kRgbCamera));
  program->Click("Start");
  EXPECT_TRUE(WaitUntil([&] {
    return ShowsFrameAt(*program, FittedFrame(*program, vc::TPatternFormat::RGB32, 640, 480), true);
  }));
}

TEST_F(ProgramCameraTest, APreviewSnapshotAndStop) {
  MakeDataDirectory(true);
  auto program = StartPreview(kRgbCamera);
  // 640 x 480 in the 640 x 400 above the panel: scaled to 533 x 400, centred.
  const TFramePlace place = FittedFrame(*program, vc::TPatternFormat::RGB32, 640, 480);
  EXPECT_EQ(place.left, 53);
  EXPECT_EQ(place.width, 533);
  ASSERT_TRUE(WaitUntil([&] { return ShowsFrameAt(*program, place, true); })) << "no preview";
  EXPECT_TRUE(program->Enabled("Snap"));
  // The window during the preview, frame included, for the README (docs/).
  EXPECT_TRUE(program->SaveWindowPicture(CAMSNAP_SCREENSHOT_DIR "/camera-window-windows.png"));

  program->Type("Smith");
  ASSERT_EQ(program->Text("Edit1"), "Smith");
  const std::string before = Stamp();
  program->Click("Snap");
  std::vector<std::string> saved;
  ASSERT_TRUE(WaitUntil([&] { return !(saved = Pictures(kImageDir)).empty(); })) << "no file";
  ASSERT_TRUE(WaitUntil([&] { return program->Text("Edit1").empty(); }));
  const std::string after = Stamp();
  ASSERT_TRUE(e2e::IsOneSnapshotNamed(saved, "Smith", before, after));
  const std::string& name = saved[0];

  // The file holds one whole frame of the pattern, 640 x 480.
  const std::string path = std::string(kImageDir) + "\\" + name;
  const e2e::TPicture file = e2e::LoadPicture(std::filesystem::path(path).wstring());
  EXPECT_EQ(file.width, 640);
  EXPECT_EQ(file.height, 480);
  const long saved_frame = e2e::ShownFrame(file, vc::TPatternFormat::RGB32);
  EXPECT_GE(saved_frame, 0) << "the file is not a frame of the pattern";

  EXPECT_EQ(program->Text("Label3"), "Picture saved as: " + path);
  // The preview runs again.
  EXPECT_TRUE(PreviewRuns(*program, place));

  // Stop: the last frame stays and stands still.
  program->Click("Start");
  ASSERT_TRUE(WaitUntil([&] { return program->Text("Start") == "Start"; }));
  EXPECT_FALSE(program->Enabled("Snap"));
  EXPECT_TRUE(PreviewStandsStill(*program, place));
  EXPECT_TRUE(ShowsFrameAt(*program, place, true));

  // Another window, then this one: Label3 is cleared, the caption set again.
  EXPECT_TRUE(program->SwitchAwayAndBack([&] { return program->Text("Label3").empty(); }));
  EXPECT_EQ(program->Title(), "Web camera and capture.");
}

TEST_F(ProgramCameraTest, WithoutTheDataDirectoryTheSnapshotGoesBesideTheProgram) {
  auto program = StartPreview(kYuy2Camera);
  // 1280 x 720 at half its size, across the free part's width.
  const TFramePlace place = FittedFrame(*program, vc::TPatternFormat::YUY2, 1280, 720);
  EXPECT_EQ(place.top, 20);
  EXPECT_EQ(place.width, 640);
  ASSERT_TRUE(WaitUntil([&] { return ShowsFrameAt(*program, place, true); })) << "no preview";
  program->Click("Snap");
  std::vector<std::string> saved;
  ASSERT_TRUE(WaitUntil([&] { return !(saved = Pictures(program->ProgramDir())).empty(); }));
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_TRUE(std::regex_match(saved[0], std::regex(R"(Cust\d\d \d\d \d\d \d\d \d\d \d\d\.bmp)")))
      << saved[0];
  const std::string path = program->ProgramDir() + saved[0];
  EXPECT_TRUE(WaitUntil([&] { return program->Text("Label3") == "Picture saved as: " + path; }))
      << program->Text("Label3");
  const e2e::TPicture file = e2e::LoadPicture(std::filesystem::path(path).wstring());
  EXPECT_EQ(file.width, 1280);
  EXPECT_EQ(file.height, 720);
  EXPECT_GE(e2e::ShownFrame(file, vc::TPatternFormat::YUY2), 0);
  EXPECT_FALSE(std::filesystem::exists("C:\\Quorve"));
}

// The test script's read-only directory as the image directory: the folder
// C:\camsnap-readonly-data, whose "images" is a link to that directory (made by the CTest
// fixture program_readonly_place), moved in as the data directory, and out again when the object
// goes.
class TReadOnlyImageDirectory {
 public:
  static constexpr wchar_t kParked[] = L"C:\\camsnap-readonly-data";
  static bool Available() { return std::filesystem::exists(std::wstring(kParked) + L"\\images"); }
  TReadOnlyImageDirectory() {
    std::filesystem::create_directories("C:\\Quorve");
    moved_ = MoveFileW(kParked, L"C:\\Quorve\\Database") != FALSE;
  }
  TReadOnlyImageDirectory(const TReadOnlyImageDirectory&) = delete;
  TReadOnlyImageDirectory& operator=(const TReadOnlyImageDirectory&) = delete;
  ~TReadOnlyImageDirectory() {
    if (moved_)
      MoveFileW(L"C:\\Quorve\\Database", kParked);
  }
  bool Moved() const { return moved_; }

 private:
  bool moved_ = false;
};

TEST_F(ProgramCameraTest, ASaveIntoAReadOnlyPlaceShowsTheErrorAndKeepsTheName) {
  if (!TReadOnlyImageDirectory::Available())
    GTEST_SKIP() << "no read-only directory: scripts/test provides one (CAMSNAP_READONLY_DIR)";
  // A first snapshot beside the program, for a result line to keep.
  auto program = StartPreview(kRgbCamera);
  const TFramePlace place = FittedFrame(*program, vc::TPatternFormat::RGB32, 640, 480);
  ASSERT_TRUE(WaitUntil([&] { return ShowsFrameAt(*program, place, true); }));
  program->Click("Snap");
  ASSERT_TRUE(WaitUntil([&] { return !Pictures(program->ProgramDir()).empty(); }));
  const std::string first =
      "Picture saved as: " + program->ProgramDir() + Pictures(program->ProgramDir())[0];
  ASSERT_TRUE(WaitUntil([&] { return program->Text("Label3") == first; }));

  // The read-only directory becomes the image directory at the next activation.
  TReadOnlyImageDirectory read_only;
  ASSERT_TRUE(read_only.Moved());
  const std::vector<std::string> there = Pictures(kImageDir);
  ASSERT_TRUE(program->SwitchAwayAndBack([&] {
    return program->Text("Label2") == "Pictures will be saved to:  C:\\Quorve\\Database\\images";
  }));
  program->Type("Smith");
  const std::string before = Stamp();
  program->Click("Snap");
  std::string box;
  ASSERT_TRUE(program->TakeErrorBox(&box)) << "no error box";
  const std::string after = Stamp();
  const auto message = [](const std::string& stamp) {
    return "Error: Cannot create file \"C:\\Quorve\\Database\\images\\Smith" + stamp +
           ".bmp\". Access denied.";
  };
  EXPECT_TRUE(box == message(before) || box == message(after)) << box;
  EXPECT_EQ(Pictures(kImageDir), there);
  // The name stays; closing the box activated the window again, which cleared the result line.
  EXPECT_EQ(program->Text("Edit1"), "Smith");
  EXPECT_TRUE(WaitUntil([&] { return program->Text("Label3").empty(); }));
  EXPECT_EQ(program->Title(), "Web camera and capture.");
  // The camera stays stopped, though Start still reads "Stop"; a click starts it again.
  EXPECT_EQ(program->Text("Start"), "Stop");
  EXPECT_TRUE(program->Enabled("Snap"));
  EXPECT_TRUE(PreviewStandsStill(*program, place));
  program->Click("Start");
  EXPECT_TRUE(PreviewRuns(*program, place));
  EXPECT_EQ(program->Text("Start"), "Stop");
}

TEST_F(ProgramCameraTest, ACameraThatIsInUseIsReported) {
  auto program = Start({"--test-camera"});
  ASSERT_TRUE(program->ChooseCamera(kBusyCamera));
  program->Click("Start");
  std::string box;
  ASSERT_TRUE(program->TakeErrorBox(&box));
  EXPECT_EQ(box,
            "Error: The camera \"Virtual Camera (busy)\" did not start: The camera could not "
            "start (error 0x80004005).");
  // Nothing runs: the button offers the start again, and Snap is as it was.
  EXPECT_EQ(program->Text("Start"), "Start");
  EXPECT_TRUE(program->Enabled("Snap"));
}

// Motion JPEG cameras, registered with the system as a camera of that kind would be: Wine has
// no decompressor for them, so the program's own decoder serves. Every frame shown and saved is
// the pattern within JPEG's tolerance; a camera whose every other picture is corrupt shows only
// its good ones. Stop and start again work as for any camera.
TEST_F(ProgramCameraTest, MotionJpegCamerasPreviewSnapStopAndStartAgain) {
  MakeDataDirectory(true);
  capture::testing_support::TComApartment com;
  auto good =
      capture::testing_support::CameraInstance("E2eMjpeg", "MJPG camera", "MJPG 640x360 30");
  auto corrupt = capture::testing_support::CameraInstance("E2eMjpegBad", "Corrupt MJPG camera",
                                                          "MJPG 640x360 30");
  corrupt.config.fault = vc::TVirtualCameraFault::CorruptFrames;
  capture::testing_support::TRegisteredCameras registered({good, corrupt});
  for (const char* name : {"MJPG camera", "Corrupt MJPG camera"}) {
    SCOPED_TRACE(name);
    auto program = Start({});
    ASSERT_TRUE(program->ChooseCamera(name));
    program->Click("Start");
    ASSERT_TRUE(WaitUntil([&] { return program->Text("Start") == "Stop"; }));
    // 640 x 360 fits the 640 x 400 above the panel: shown at its own size.
    const TFramePlace place = FittedFrame(*program, vc::TPatternFormat::MJPG, 640, 360);
    ASSERT_TRUE(WaitUntil([&] { return ShowsFrameAt(*program, place, false); })) << "no preview";
    // Frames keep coming, each a whole frame of the pattern (a corrupt one never shows).
    long first = ShownFrame(*program, place);
    long later = first;
    ASSERT_TRUE(WaitUntil([&] {
      later = ShownFrame(*program, place);
      EXPECT_GE(later, 0) << "a picture that is not a frame of the pattern";
      return later > first;
    }));
    if (std::string(name) != "MJPG camera") {
      EXPECT_EQ(later % 2, 0) << "a corrupt picture shown";
    }

    const std::string before = Stamp();
    program->Click("Snap");
    std::vector<std::string> saved;
    ASSERT_TRUE(WaitUntil([&] { return !(saved = Pictures(kImageDir)).empty(); })) << "no file";
    const std::string path = std::string(kImageDir) + "\\" + saved.back();
    const e2e::TPicture file = e2e::LoadPicture(std::filesystem::path(path).wstring());
    EXPECT_EQ(file.width, 640);
    EXPECT_EQ(file.height, 360);
    EXPECT_GE(e2e::ShownFrame(file, vc::TPatternFormat::MJPG), 0)
        << "the file is not a frame of the pattern";
    std::filesystem::remove(std::filesystem::path(path));

    program->Click("Start");
    ASSERT_TRUE(WaitUntil([&] { return program->Text("Start") == "Start"; }));
    EXPECT_TRUE(PreviewStandsStill(*program, place));
    EXPECT_GE(ShownFrame(*program, place), 0) << "the last frame stays";
    program->Click("Start");
    ASSERT_TRUE(WaitUntil([&] { return program->Text("Start") == "Stop"; }));
    EXPECT_TRUE(PreviewRuns(*program, place));
    EXPECT_GE(ShownFrame(*program, place), 0);
    program->Click("Start");
    ASSERT_TRUE(WaitUntil([&] { return program->Text("Start") == "Start"; }));
  }
}

TEST_F(ProgramCameraTest, AnotherCameraChosenDuringAPreviewStartsOnTheNextClick) {
  auto program = StartPreview(kRgbCamera);
  const TFramePlace rgb = FittedFrame(*program, vc::TPatternFormat::RGB32, 640, 480);
  ASSERT_TRUE(WaitUntil([&] { return ShowsFrameAt(*program, rgb, true); }));
  // The first camera goes on capturing, but its frames copy nothing from the idle new one.
  ASSERT_TRUE(program->ChooseCamera(kYuy2Camera));
  EXPECT_EQ(program->Text("Start"), "Stop");
  EXPECT_TRUE(PreviewStandsStill(*program, rgb));
  // The click finds the chosen camera stopped and starts it: both capture, the picture is its.
  program->Click("Start");
  const TFramePlace yuy2 = FittedFrame(*program, vc::TPatternFormat::YUY2, 1280, 720);
  EXPECT_TRUE(WaitUntil([&] { return ShowsFrameAt(*program, yuy2, true); }));
  EXPECT_TRUE(PreviewRuns(*program, yuy2));
  EXPECT_EQ(program->Text("Start"), "Stop");
  program->Close();
  DWORD exit_code = 1;
  ASSERT_TRUE(program->WaitForExit(seconds(20), &exit_code)) << "the program hangs";
  EXPECT_EQ(exit_code, 0u);
}

TEST_F(ProgramCameraTest, ResizingDuringAPreviewKeepsThePictureCentredAboveThePanel) {
  auto program = StartPreview(kRgbCamera);
  ASSERT_TRUE(WaitUntil([&] {
    return ShowsFrameAt(*program, FittedFrame(*program, vc::TPatternFormat::RGB32, 640, 480), true);
  }));
  program->Resize(1000, 700);
  ASSERT_TRUE(WaitUntil([&] {
    const SIZE client = program->ClientSize();
    return client.cx == 1000 && client.cy == 700;
  }));
  // The whole frame shows now at its own size, with the window's face around it.
  const TFramePlace place = FittedFrame(*program, vc::TPatternFormat::RGB32, 640, 480);
  EXPECT_EQ(place.left, 180);
  EXPECT_EQ(place.top, 46);
  EXPECT_TRUE(WaitUntil([&] {
    const e2e::TPicture shot = program->Screenshot();
    const std::uint32_t face = e2e::FaceColour();
    return ShowsFrameAt(*program, place, false) && e2e::IsPlain(shot, {0, 0, 180, 572}, face) &&
           e2e::IsPlain(shot, {820, 0, 1000, 572}, face) &&
           e2e::IsPlain(shot, {180, 0, 820, 46}, face) &&
           e2e::IsPlain(shot, {180, 526, 820, 572}, face);
  }));
  // The panel is 128 high across the bottom.
  const RECT panel = program->ControlRect("Layout1");
  EXPECT_EQ(panel.left, 0);
  EXPECT_EQ(panel.top, 700 - 128);
  EXPECT_EQ(panel.right, 1000);
  EXPECT_EQ(panel.bottom, 700);
}

TEST_F(ProgramCameraTest, AFrameLargerThanTheFreePartIsShownWholeAndScaledAboveThePanel) {
  // A Full HD camera registered in the prefix, beside the test cameras.
  capture::testing_support::TComApartment com;
  capture::testing_support::TRegisteredCameras registered({capture::testing_support::CameraInstance(
      "CamsnapFullHd", "Virtual Camera (Full HD)", "YUY2 1920x1080 15")});
  struct TCase {
    const char* camera;
    vc::TPatternFormat format;
    int width, height;
    RECT stored;   // where the picture shows at the stored 640 x 528
    RECT resized;  // and at 1000 x 700
  };
  const TCase cases[] = {
      {kRgbCamera, vc::TPatternFormat::RGB32, 640, 480, {53, 0, 586, 400}, {180, 46, 820, 526}},
      {kYuy2Camera, vc::TPatternFormat::YUY2, 1280, 720, {0, 20, 640, 380}, {0, 5, 1000, 567}},
      {"Virtual Camera (Full HD)",
       vc::TPatternFormat::YUY2,
       1920,
       1080,
       {0, 20, 640, 380},
       {0, 5, 1000, 567}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.camera);
    auto program = StartPreview(c.camera);
    const auto shows = [&](const RECT& want) {
      const TFramePlace place = FittedFrame(*program, c.format, c.width, c.height);
      if (place.left != want.left || place.top != want.top ||
          place.left + place.width != want.right || place.top + place.height != want.bottom) {
        return false;
      }
      if (!ShowsFrameAt(*program, place, place.width != c.width)) {
        return false;
      }
      // The panel shows its own face above its controls, and its controls show whole.
      const SIZE client = program->ClientSize();
      const RECT panel = program->ControlRect("Layout1");
      return panel.top == client.cy - 128 &&
             e2e::IsPlain(program->Screenshot(), {0, panel.top, 400, panel.top + 14},
                          e2e::FaceColour()) &&
             IsWindowVisible(program->Control("Start")) &&
             IsWindowVisible(program->Control("Snap"));
    };
    EXPECT_TRUE(WaitUntil([&] { return shows(c.stored); })) << "at the stored size";
    if (c.width == 1280) {
      EXPECT_TRUE(
          program->SaveWindowPicture(CAMSNAP_SCREENSHOT_DIR "/camera-window-windows-1280x720.png"));
    }
    program->Resize(1000, 700);
    ASSERT_TRUE(WaitUntil([&] {
      const SIZE client = program->ClientSize();
      return client.cx == 1000 && client.cy == 700;
    }));
    EXPECT_TRUE(WaitUntil([&] { return shows(c.resized); })) << "after the resize";
  }
}

// The prefix's display scale (HKCU\Control Panel\Desktop LogPixels) for the programs started
// while it lives; the earlier setting comes back afterwards.
class TLogPixels {
 public:
  explicit TLogPixels(DWORD dpi) {
    DWORD size = sizeof(previous_);
    had_ = RegGetValueW(HKEY_CURRENT_USER, kKey, L"LogPixels", RRF_RT_REG_DWORD, nullptr,
                        &previous_, &size) == ERROR_SUCCESS;
    set_ = Write(dpi);
  }
  TLogPixels(const TLogPixels&) = delete;
  TLogPixels& operator=(const TLogPixels&) = delete;
  ~TLogPixels() {
    if (had_)
      Write(previous_);
    else
      RegDeleteKeyValueW(HKEY_CURRENT_USER, kKey, L"LogPixels");
  }
  bool Set() const { return set_; }

 private:
  static constexpr wchar_t kKey[] = L"Control Panel\\Desktop";
  static bool Write(DWORD dpi) {
    return RegSetKeyValueW(HKEY_CURRENT_USER, kKey, L"LogPixels", REG_DWORD, &dpi, sizeof(dpi)) ==
           ERROR_SUCCESS;
  }
  DWORD previous_ = 0;
  bool had_ = false;
  bool set_ = false;
};

// The width of `text` in the system's message font at 96 DPI (this test process's own scale).
int MessageFontTextWidth(const std::string& text) {
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof(metrics);
  SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0);
  HFONT font = CreateFontIndirectW(&metrics.lfMessageFont);
  HDC dc = GetDC(nullptr);
  HGDIOBJ previous = SelectObject(dc, font);
  const std::wstring wide(text.begin(), text.end());
  SIZE size{};
  GetTextExtentPoint32W(dc, wide.c_str(), static_cast<int>(wide.size()), &size);
  SelectObject(dc, previous);
  ReleaseDC(nullptr, dc);
  DeleteObject(font);
  return size.cx;
}

TEST_F(ProgramCameraTest, At150PercentTheWindowItsFontsAndThePreviewAreLaidOutAtThatScale) {
  const TLogPixels dpi(144);
  ASSERT_TRUE(dpi.Set());
  auto program = StartPreview(kRgbCamera);  // 640 x 480
  // The stored 640 x 528 client area, its controls and the panel at 1.5 device pixels each.
  const SIZE client = program->ClientSize();
  EXPECT_EQ(client.cx, 960);
  EXPECT_EQ(client.cy, 792);
  const RECT start = program->ControlRect("Start");  // 56, 16 in the panel, 80 x 22
  EXPECT_EQ(start.left, 84);
  EXPECT_EQ(start.top, 792 - 192 + 24);
  EXPECT_EQ(start.right - start.left, 120);
  EXPECT_EQ(start.bottom - start.top, 33);
  const RECT panel = program->ControlRect("Layout1");
  EXPECT_EQ(panel.top, 792 - 192);
  // The text is drawn in the message font at 144 DPI: the label sized to it is half as wide again.
  const RECT label2 = program->ControlRect("Label2");
  const int width96 = MessageFontTextWidth(program->Text("Label2"));
  EXPECT_NEAR(label2.right - label2.left, width96 * 3 / 2, 6) << program->Text("Label2");
  // The frame at the same logical place and size as at 100 %: 533 x 400 at 53, 0.
  const RECT picture{80, 0, 879, 600};
  EXPECT_TRUE(WaitUntil([&] {
    const RECT image = program->ControlRect("Image1");
    return image.left == picture.left && image.top == picture.top && image.right == picture.right &&
           image.bottom == picture.bottom &&
           e2e::ShowsScaledPattern(program->Screenshot(), picture);
  }));
  // With the 1280 x 720 camera (0, 20, 640 x 360 logical), for the README (docs/).
  ASSERT_TRUE(program->ChooseCamera(kYuy2Camera));
  program->Click("Start");
  EXPECT_TRUE(WaitUntil([&] {
    return e2e::ShowsScaledPattern(program->Screenshot(), RECT{0, 30, 960, 570});
  }));
  EXPECT_TRUE(
      program->SaveWindowPicture(CAMSNAP_SCREENSHOT_DIR "/camera-window-windows-150-percent.png"));
}

// A path too long for the window, at 100 % and 150 %: the result line keeps the whole path as
// its text and ends at the window's edge, where the system draws the path shortened in the
// middle (the pictures are for a look).
TEST_F(ProgramCameraTest, ALongPathEndsAtTheWindowsEdgeAndKeepsItsWholeText) {
  MakeDataDirectory(true);
  const std::string name = "Customer with a name much longer than the window is wide";
  for (const DWORD dpi : {96u, 144u}) {
    const TLogPixels scale(dpi);
    ASSERT_TRUE(scale.Set());
    auto program = StartPreview(kRgbCamera);
    // The preview under way: 640 x 480 fitted into the part above the panel.
    ASSERT_TRUE(WaitUntil([&] {
      return dpi == 96u
                 ? ShowsFrameAt(*program,
                                FittedFrame(*program, vc::TPatternFormat::RGB32, 640, 480), true)
                 : e2e::ShowsScaledPattern(program->Screenshot(), RECT{80, 0, 879, 600});
    })) << "no preview";
    program->Type(name);
    ASSERT_EQ(program->Text("Edit1"), name);
    program->Click("Snap");
    std::vector<std::string> saved;
    ASSERT_TRUE(WaitUntil([&] { return !(saved = Pictures(kImageDir)).empty(); })) << "no file";
    ASSERT_EQ(saved.size(), 1u);
    const std::string message = "Picture saved as: " + std::string(kImageDir) + "\\" + saved[0];
    EXPECT_TRUE(WaitUntil([&] { return program->Text("Label3") == message; }))
        << program->Text("Label3");
    const RECT label = program->ControlRect("Label3");
    EXPECT_EQ(label.right, program->ClientSize().cx);
    EXPECT_LT(label.right - label.left, MessageFontTextWidth(message) * static_cast<int>(dpi) / 96);
    EXPECT_TRUE(program->SaveWindowPicture(CAMSNAP_SCREENSHOT_DIR
                                           "/camera-window-windows-long-path-" +
                                           std::to_string(dpi) + "-dpi.png"));
    program->Close();
    std::filesystem::remove(std::string(kImageDir) + "\\" + saved[0]);
  }
}

TEST_F(ProgramCameraTest, ClosingDuringAPreviewEndsTheProgramCleanly) {
  auto program = StartPreview(kYuy2Camera);
  ASSERT_TRUE(WaitUntil([&] {
    return ShowsFrameAt(*program, FittedFrame(*program, vc::TPatternFormat::YUY2, 1280, 720), true);
  }));
  program->Close();
  DWORD exit_code = 1;
  ASSERT_TRUE(program->WaitForExit(seconds(20), &exit_code)) << "the program hangs";
  EXPECT_EQ(exit_code, 0u);
}

// Two cameras of different rates started, a third entry chosen, the window closed while frames of
// both arrive: no frame event reaches the closed window and the program ends with 0. Repeated,
// since the order of the last frames varies.
TEST_F(ProgramCameraTest, ClosingWithTwoCamerasCapturingEndsTheProgramCleanly) {
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    auto program = StartPreview(kRgbCamera);
    ASSERT_TRUE(program->ChooseCamera(kYuy2Camera));
    program->Click("Start");
    ASSERT_TRUE(WaitUntil([&] {
      return ShowsFrameAt(*program, FittedFrame(*program, vc::TPatternFormat::YUY2, 1280, 720),
                          true);
    }));
    ASSERT_TRUE(program->ChooseCamera(kBusyCamera));
    program->Close();
    DWORD exit_code = 1;
    ASSERT_TRUE(program->WaitForExit(seconds(20), &exit_code)) << "the program hangs";
    EXPECT_EQ(exit_code, 0u);
  }
}

}  // namespace
