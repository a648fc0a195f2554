// The real Linux program with --test-camera, used as a person would: choose a camera, start the
// preview, type a name, snap, stop, switch away and back, save where it cannot, resize and close
// during a preview. The pictures are checked on the screen and in the files.
#include <stdlib.h>
#include <sys/mount.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QPalette>
#include <QScreen>
#include <QTest>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "app/linux/support/program_fixture.h"
#include "app/linux/support/screen_picture.h"
#include "app/linux/support/screen_text.h"
#include "app/support/snapshot_files.h"
#include "capture/linux/test_camera_provider.h"

namespace {

using e2e::Pictures;
using e2e::ShowsPattern;
using e2e::Stamp;
using e2e::WaitUntil;
using std::chrono::seconds;

// The position of a test camera in the window's list (cameras only, in the provider's order).
int CameraIndex(const std::string& name) {
  int index = 0;
  for (const capture::TTestCameraSetup& setup : capture::TestCameras()) {
    if (std::string(setup.device_class) != "Video/Source")
      continue;
    if (name == setup.name)
      return index;
    ++index;
  }
  ADD_FAILURE() << "no test camera " << name;
  return -1;
}

QColor WindowColor() {
  return QApplication::palette().color(QPalette::Window);
}

class ProgramCameraTest : public e2e::TProgramFixture {
 protected:
  // The program with the test cameras, the camera `name` chosen and started.
  std::unique_ptr<e2e::TProgramWindow> StartPreview(const std::string& name) {
    auto program = Start({"--test-camera"});
    program->ChooseCamera(CameraIndex(name));
    program->Click("Start");
    return program;
  }
  // Whether the picture `width` x `height` shows centred above the panel, and the window's
  // face around it.
  bool ShowsCentredPicture(e2e::TProgramWindow& program, int width, int height) {
    const imaging::TPointF client = program.ClientSize();
    const int left = static_cast<int>((client.X - static_cast<float>(width)) / 2);
    const int top = static_cast<int>((client.Y - 128 - static_cast<float>(height)) / 2);
    const QImage shot = program.Screenshot();
    const QRect picture(left, top, width, height);
    return ShowsPattern(shot, picture.adjusted(2, 2, -2, -2)) &&
           e2e::IsPlain(shot, QRect(left - 6, top + 10, 4, height - 20), WindowColor()) &&
           e2e::IsPlain(shot, QRect(left + 10, top - 6, width - 20, 4), WindowColor());
  }
  // The picture part of the window, where a 320 x 240 frame shows at the stored size.
  static QImage Picture(e2e::TProgramWindow& program) {
    return program.Screenshot().copy(160, 80, 320, 240);
  }
  bool Label3Shows(e2e::TProgramWindow& program, const std::string& text) {
    const imaging::TRectF at = program.ControlRect("Label3");
    return WaitUntil([&] { return e2e::ShowsLabel(program.Screenshot(), at.Left, at.Top, text); },
                     seconds(10));
  }
};

TEST_F(ProgramCameraTest, APreviewSnapshotAndStop) {
  MakeDataDirectory(true);
  auto program = StartPreview("Test Camera UYVY");  // 320 x 240
  ASSERT_TRUE(WaitUntil([&] { return ShowsCentredPicture(*program, 320, 240); })) << "no preview";
  // The window during the preview, frame included, for the README (docs/).
  program->SaveWindowPicture(CAMSNAP_SCREENSHOT_DIR "/camera-window-linux.png");

  program->Click("Edit1");
  program->Type("Smith");
  const std::string before = Stamp();
  program->Click("Snap");
  std::vector<std::string> saved;
  ASSERT_TRUE(WaitUntil([&] { return !(saved = Pictures(kImageDir)).empty(); })) << "no file";
  const std::string after = Stamp();
  ASSERT_TRUE(e2e::IsOneSnapshotNamed(saved, "Smith", before, after));
  const std::string& name = saved[0];

  // The file holds the frame: 320 x 240 of the pattern.
  const std::string path = std::string(kImageDir) + "/" + name;
  QImage file;
  ASSERT_TRUE(WaitUntil([&] { return file.load(QString::fromStdString(path)); }));
  EXPECT_EQ(file.size(), QSize(320, 240));
  EXPECT_TRUE(ShowsPattern(file.convertToFormat(QImage::Format_RGB32), file.rect()));

  EXPECT_TRUE(Label3Shows(*program, "Picture saved as: " + path));
  EXPECT_EQ(program->EditText(), "");
  // The preview runs again: the pattern moves.
  const QImage one = Picture(*program);
  EXPECT_TRUE(WaitUntil([&] { return Picture(*program) != one; }));

  // Stop: the last frame stays and stands still.
  program->Click("Start");
  QImage still;
  EXPECT_TRUE(WaitUntil([&] {
    const QImage a = Picture(*program);
    QTest::qWait(200);  // six frames at 30 per second
    still = Picture(*program);
    return a == still;
  }));
  EXPECT_TRUE(ShowsCentredPicture(*program, 320, 240));

  // Another window, then this one: Label3 is cleared, the caption set again.
  EXPECT_TRUE(program->SwitchAwayAndBack([&] {
    const imaging::TRectF at = program->ControlRect("Label3");
    return e2e::IsPlain(program->Screenshot(),
                        QRect(static_cast<int>(at.Left), static_cast<int>(at.Top), 300, 16),
                        WindowColor());
  }));
  EXPECT_EQ(program->Title(), "Web camera and capture.");
}

TEST_F(ProgramCameraTest, WithoutTheDataDirectoryTheSnapshotGoesBesideTheProgram) {
  auto program = StartPreview("Test Camera BGRA");  // 64 x 48
  ASSERT_TRUE(WaitUntil([&] { return ShowsCentredPicture(*program, 64, 48); }));
  program->Click("Snap");
  std::vector<std::string> saved;
  ASSERT_TRUE(WaitUntil([&] { return !(saved = Pictures(program->ProgramDir())).empty(); }));
  EXPECT_TRUE(std::regex_match(saved[0], std::regex(R"(Cust\d\d \d\d \d\d \d\d \d\d \d\d\.bmp)")))
      << saved[0];
  EXPECT_TRUE(Label3Shows(*program, "Picture saved as: " + program->ProgramDir() + saved[0]));
  EXPECT_FALSE(std::filesystem::exists("/srv/Quorve"));
}

TEST_F(ProgramCameraTest, ASaveIntoAReadOnlyPlaceShowsTheErrorAndKeepsTheName) {
  MakeDataDirectory(true);
  ASSERT_EQ(::mount("tmpfs", kImageDir, "tmpfs", MS_RDONLY, "size=1m"), 0);
  struct TUnmount {
    ~TUnmount() { ::umount(kImageDir); }
  } unmount;
  auto program = StartPreview("Test Camera UYVY");
  ASSERT_TRUE(WaitUntil([&] { return ShowsCentredPicture(*program, 320, 240); }));
  program->Click("Edit1");
  program->Type("Smith");
  const std::string before = Stamp();
  program->Click("Snap");
  const std::string after = Stamp();
  const auto message = [](const std::string& stamp) {
    return "Cannot create file \"/srv/Quorve/Database/images/Smith" + stamp +
           ".bmp\". Read-only file system.";
  };
  EXPECT_GE(program->TakeErrorBox({message(before), message(after)}), 0);
  EXPECT_TRUE(Pictures(kImageDir).empty());
  // The name stays; the camera stays stopped until Start is clicked.
  EXPECT_EQ(program->EditText(), "Smith");
  EXPECT_TRUE(WaitUntil([&] {
    const QImage a = Picture(*program);
    QTest::qWait(200);
    return a == Picture(*program);
  }));
  program->Click("Start");
  const QImage one = Picture(*program);
  EXPECT_TRUE(WaitUntil([&] { return Picture(*program) != one; }));
}

TEST_F(ProgramCameraTest, ACameraThatIsInUseIsReported) {
  auto program = StartPreview("Test Camera Busy");
  EXPECT_EQ(program->TakeErrorBox({"The camera \"Test Camera Busy\" did not start: The camera is "
                                   "in use by another program (Device '/test-cameras/busy' is "
                                   "busy)."}),
            0);
}

TEST_F(ProgramCameraTest, ResizingDuringAPreviewKeepsThePictureCentredAboveThePanel) {
  auto program = StartPreview("Test Camera UYVY");
  ASSERT_TRUE(WaitUntil([&] { return ShowsCentredPicture(*program, 320, 240); }));
  program->Resize(1000, 700);
  ASSERT_TRUE(WaitUntil([&] { return program->ClientSize() == imaging::TPointF{1000, 700}; }));
  EXPECT_TRUE(WaitUntil([&] { return ShowsCentredPicture(*program, 320, 240); }));
  // The panel is 128 high at the bottom: its label "Select camera" moved down with it.
  const imaging::TRectF label = program->ControlRect("Selectcamera");
  EXPECT_EQ(label.Top, 700.0f - 128);
}

// Whether the pixel is of the pattern, also where scaling blended its red and green squares.
bool IsPatternBlend(QColor color) {
  return color.blue() < 70 && color.red() + color.green() > 140 &&
         std::abs(color.red() + color.green() - 255) < 110;
}

// Whether every pixel of `area` is of the pattern.
bool AllPattern(const QImage& image, const QRect& area) {
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      if (!IsPatternBlend(image.pixelColor(x, y)))
        return false;
    }
  }
  return true;
}

TEST_F(ProgramCameraTest, AFrameLargerThanTheFreePartIsShownWholeAndScaledAboveAnOpaquePanel) {
  struct TCase {
    const char* camera;
    QRect stored;   // where the picture shows at the stored 640 x 528
    QRect resized;  // and at 1000 x 700
  };
  const TCase cases[] = {
      {"Test Camera YUY2", {53, 0, 533, 400}, {180, 46, 640, 480}},      // 640 x 480
      {"Test Camera I420 HD", {0, 20, 640, 360}, {0, 5, 1000, 562}},     // 1280 x 720
      {"Test Camera Full HD 60", {0, 20, 640, 360}, {0, 5, 1000, 562}},  // 1920 x 1080
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.camera);
    auto program = StartPreview(c.camera);
    const auto shows = [&](const QRect& picture) {
      const imaging::TPointF client = program->ClientSize();
      const int panel_top = static_cast<int>(client.Y) - 128;
      const QImage shot = program->Screenshot();
      // The whole picture, and the window's face next to it where the free part has room.
      if (!AllPattern(shot, picture.adjusted(1, 1, -1, -1)))
        return false;
      if (picture.top() >= 3 &&
          !e2e::IsPlain(shot, QRect(picture.left() + 4, picture.top() - 3, 20, 2), WindowColor()))
        return false;
      if (picture.left() >= 3 &&
          !e2e::IsPlain(shot, QRect(picture.left() - 3, picture.top() + 4, 2, 20), WindowColor()))
        return false;
      // Between the picture and the panel, and the panel's own face above its controls.
      return e2e::IsPlain(shot,
                          QRect(0, picture.bottom() + 2, 50, panel_top - picture.bottom() - 2),
                          WindowColor()) &&
             e2e::IsPlain(shot, QRect(0, panel_top, 400, 14), WindowColor());
    };
    EXPECT_TRUE(WaitUntil([&] { return shows(c.stored); })) << "at the stored size";
    if (std::string(c.camera) == "Test Camera I420 HD")
      program->SaveWindowPicture(CAMSNAP_SCREENSHOT_DIR "/camera-window-linux-1280x720.png");
    // The panel's texts are readable on its face.
    const imaging::TRectF label = program->ControlRect("Selectcamera");
    EXPECT_TRUE(e2e::ShowsLabel(program->Screenshot(), label.Left, label.Top, "Select camera"));
    program->Resize(1000, 700);
    ASSERT_TRUE(WaitUntil([&] { return program->ClientSize() == imaging::TPointF{1000, 700}; }));
    EXPECT_TRUE(WaitUntil([&] { return shows(c.resized); })) << "after the resize";
  }
}

// The program started with a display scale of its own (QT_SCALE_FACTOR) while it lives.
class TScaleFactor {
 public:
  explicit TScaleFactor(const char* factor) { ::setenv("QT_SCALE_FACTOR", factor, 1); }
  TScaleFactor(const TScaleFactor&) = delete;
  TScaleFactor& operator=(const TScaleFactor&) = delete;
  ~TScaleFactor() { ::unsetenv("QT_SCALE_FACTOR"); }
};

// A path too long for the window: the result line ends at the window's edge and shows the path
// shortened in the middle, the file's name at its end; at 150 % as well (pictures for a look).
TEST_F(ProgramCameraTest, ALongPathIsShownShortenedInTheMiddle) {
  MakeDataDirectory(true);
  const std::string name = "Customer with a name much longer than the window is wide";
  for (const char* factor : {"1", "1.5"}) {
    const TScaleFactor scale(factor);
    auto program = StartPreview("Test Camera BGRA");  // 64 x 48
    const bool plain = std::string(factor) == "1";
    if (plain)
      ASSERT_TRUE(WaitUntil([&] { return ShowsCentredPicture(*program, 64, 48); }));
    else
      QTest::qWait(1000);  // the preview under way
    program->Click("Edit1");
    program->Type(name);
    program->Click("Snap");
    std::vector<std::string> saved;
    ASSERT_TRUE(WaitUntil([&] { return !(saved = Pictures(kImageDir)).empty(); }));
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].rfind(name, 0), 0u) << saved[0];
    const std::string message = "Picture saved as: " + std::string(kImageDir) + "/" + saved[0];
    if (plain) {
      EXPECT_GT(e2e::RenderedLabel(message).width(), 640 - 168);
      EXPECT_TRUE(Label3Shows(*program, message));
    } else {
      QTest::qWait(500);  // the result line drawn
    }
    program->SaveWindowPicture(CAMSNAP_SCREENSHOT_DIR "/camera-window-linux-long-path-" +
                               std::string(factor) + ".png");
    std::filesystem::remove(std::string(kImageDir) + "/" + saved[0]);
  }
}

TEST_F(ProgramCameraTest, AtTwiceTheScaleTheWindowFitsTheScreenAndTheFrameKeepsItsLogicalSize) {
  const TScaleFactor scale("2");
  auto program = StartPreview("Test Camera UYVY");  // 320 x 240
  // The whole frame, with the window manager's, lies on the screen's work area.
  const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
  const std::string extents =
      e2e::RunCommand({"xprop", "-id", program->WindowId(), "_NET_FRAME_EXTENTS"}).output;
  int left = 0, right = 0, top = 0, bottom = 0;
  ASSERT_EQ(std::sscanf(extents.c_str(), "_NET_FRAME_EXTENTS(CARDINAL) = %d, %d, %d, %d", &left,
                        &right, &top, &bottom),
            4)
      << extents;
  const imaging::TPointF client = program->ClientSize();
  // Its height fits; its width is the panel's (the window's minimum), the screen's width at
  // twice the scale, which only the window manager's side borders exceed.
  EXPECT_LE(client.Y + static_cast<float>(top + bottom), static_cast<float>(work.height()));
  EXPECT_EQ(client.X, 1280.0f);
  // The panel is 128 logical pixels high, 256 on the screen, and the frame shows at twice its
  // pixel size (as the controls do), centred in the part above the panel.
  const int free_height = static_cast<int>(client.Y) - 256;
  const QRect picture((static_cast<int>(client.X) - 640) / 2, (free_height - 480) / 2, 640, 480);
  EXPECT_TRUE(WaitUntil([&] {
    const QImage shot = program->Screenshot();
    return AllPattern(shot, picture.adjusted(2, 2, -2, -2)) &&
           e2e::IsPlain(shot, QRect(picture.left() - 6, picture.top() + 10, 4, 400),
                        WindowColor()) &&
           e2e::IsPlain(shot, QRect(picture.left() + 10, picture.bottom() + 3, 600, 4),
                        WindowColor());
  }));
  // With a 1280 x 720 camera, for the README (docs/).
  program->ChooseCamera(CameraIndex("Test Camera I420 HD"));
  program->Click("Start");
  EXPECT_TRUE(WaitUntil([&] {
    const QImage shot = program->Screenshot();
    return IsPatternBlend(shot.pixelColor(static_cast<int>(client.X) / 2, free_height / 2)) &&
           IsPatternBlend(shot.pixelColor(40, free_height / 2));  // near its left edge
  }));
  program->SaveWindowPicture(CAMSNAP_SCREENSHOT_DIR "/camera-window-linux-200-percent.png");
}

TEST_F(ProgramCameraTest, ClosingDuringAPreviewEndsTheProgramCleanly) {
  auto program = StartPreview("Test Camera Full HD 60");
  // Frames arrive: the picture is all red and green (a screenshot may catch two frames).
  ASSERT_TRUE(WaitUntil([&] {
    const QImage shot = program->Screenshot();
    int pattern = 0;
    for (int y = 20; y < 220; y += 5) {
      for (int x = 20; x < 220; x += 5) {
        const QColor c = shot.pixelColor(x, y);
        pattern += e2e::IsPatternRed(c) || e2e::IsPatternGreen(c) ? 1 : 0;
      }
    }
    return pattern > 1100;  // of 1600: the squares' edges mix the colours
  }));
  program->Close();
  int status = -1;
  ASSERT_TRUE(program->WaitForExit(seconds(20), &status)) << "the program hangs";
  EXPECT_EQ(status, 0);
}

// Two cameras of different rates started, a third chosen, the window closed while frames of
// both arrive: no frame event reaches the closed window, and the program ends cleanly (under the
// sanitizer builds, without a report). Repeated, since the order of the last frames varies.
TEST_F(ProgramCameraTest, ClosingWithTwoCamerasCapturingEndsTheProgramCleanly) {
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    auto program = StartPreview("Test Camera Full HD 60");
    program->ChooseCamera(CameraIndex("Test Camera YUY2"));
    program->Click("Start");
    program->ChooseCamera(CameraIndex("Test Camera UYVY"));
    program->Close();
    int status = -1;
    ASSERT_TRUE(program->WaitForExit(seconds(20), &status)) << "the program hangs";
    EXPECT_EQ(status, 0);
  }
}

}  // namespace
