// The real Windows program under Wine, started and used as a person would: the window, the
// save location as the data directory comes and goes, switching to another window and back,
// resizing and closing.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/support/snapshot_files.h"
#include "app/windows/support/pattern_picture.h"
#include "app/windows/support/program_fixture.h"

namespace {

using e2e::WaitUntil;
using std::chrono::seconds;

constexpr char kImageMessage[] = "Pictures will be saved to:  C:\\Quorve\\Database\\images";

class ProgramTest : public e2e::TProgramFixture {
 protected:
  static std::string ProgramMessage(e2e::TProgramWindow& program) {
    return "Picture will be saved to: " + program.ProgramDir();
  }
};

TEST_F(ProgramTest, WithoutTheDataDirectoryPicturesGoBesideTheProgram) {
  auto program = Start();
  EXPECT_EQ(program->Title(), "Web camera and capture.");
  EXPECT_EQ(program->Text("Label2"), ProgramMessage(*program));
  EXPECT_EQ(program->Text("Label3"), "");
  // Without --test-camera this prefix has no camera: nothing to choose, nothing to start.
  EXPECT_TRUE(program->CameraList().empty());
  EXPECT_FALSE(program->Enabled("Start"));
  EXPECT_TRUE(program->Enabled("Snap"));
  EXPECT_FALSE(std::filesystem::exists("C:\\Quorve"));
}

TEST_F(ProgramTest, WithTheDataDirectoryTheImageDirectoryIsMade) {
  MakeDataDirectory(false);
  auto program = Start();
  EXPECT_EQ(program->Text("Label2"), kImageMessage);
  EXPECT_TRUE(std::filesystem::is_directory(kImageDir));
}

TEST_F(ProgramTest, AFileNamedLikeTheDataDirectoryDoesNotCount) {
  std::filesystem::create_directories("C:\\Quorve");
  std::ofstream(kDataDir) << "not a directory";
  auto program = Start();
  EXPECT_EQ(program->Text("Label2"), ProgramMessage(*program));
  EXPECT_TRUE(std::filesystem::is_regular_file(kDataDir));
}

TEST_F(ProgramTest, ADataDirectoryMadeWhileRunningCountsAfterSwitchingBack) {
  auto program = Start();
  ASSERT_EQ(program->Text("Label2"), ProgramMessage(*program));
  MakeDataDirectory(false);
  // Until the window is activated again the program's directory stays in use.
  EXPECT_EQ(program->Text("Label2"), ProgramMessage(*program));
  EXPECT_TRUE(program->SwitchAwayAndBack([&] { return program->Text("Label2") == kImageMessage; }));
  EXPECT_TRUE(std::filesystem::is_directory(kImageDir));
  RemoveDataDirectory();
  EXPECT_TRUE(program->SwitchAwayAndBack(
      [&] { return program->Text("Label2") == ProgramMessage(*program); }));
}

TEST_F(ProgramTest, SnapWithoutACameraSaysSoUntilTheWindowIsActivatedAgain) {
  auto program = Start();
  program->Click("Snap");
  EXPECT_TRUE(
      WaitUntil([&] { return program->Title() == "Video capture devices not available."; }));
  EXPECT_FALSE(program->ShowsBox());
  EXPECT_TRUE(
      program->SwitchAwayAndBack([&] { return program->Title() == "Web camera and capture."; }));
  EXPECT_EQ(e2e::Pictures(program->ProgramDir()), std::vector<std::string>{});
}

TEST_F(ProgramTest, AnActivationWhileMinimisedWaitsForTheRestore) {
  auto program = Start();
  program->Click("Snap");
  ASSERT_TRUE(
      WaitUntil([&] { return program->Title() == "Video capture devices not available."; }));
  ASSERT_TRUE(program->SwitchAway());
  ASSERT_TRUE(program->Minimise());
  // Activated while minimised: the handler does not run (reading the caption is a message the
  // program answers after the activation's own).
  ASSERT_TRUE(program->Activate());
  EXPECT_EQ(program->Title(), "Video capture devices not available.");
  EXPECT_TRUE(IsIconic(program->Window()));
  // Restored, the window is there again: now the handler runs.
  ASSERT_TRUE(program->Restore());
  EXPECT_TRUE(WaitUntil([&] { return program->Title() == "Web camera and capture."; }));
}

TEST_F(ProgramTest, ResizingKeepsThePanelAtTheBottomAndThePictureCentred) {
  auto program = Start();
  const RECT label_before = program->ControlRect("Selectcamera");
  const e2e::TPicture at_start = program->Screenshot().Crop(label_before);
  program->Resize(1000, 700);
  ASSERT_TRUE(WaitUntil([&] {
    const SIZE client = program->ClientSize();
    return client.cx == 1000 && client.cy == 700;
  }));
  const RECT panel = program->ControlRect("Layout1");
  EXPECT_EQ(panel.left, 0);
  EXPECT_EQ(panel.top, 700 - 128);
  EXPECT_EQ(panel.right, 1000);
  EXPECT_EQ(panel.bottom, 700);
  // The empty picture keeps its stored size, centred in the 1000 x 572 above the panel.
  const RECT image = program->ControlRect("Image1");
  EXPECT_EQ(image.right - image.left, 319);
  EXPECT_EQ(image.bottom - image.top, 235);
  EXPECT_EQ(image.left, 340);  // (1000 - 319) / 2, rounded down
  EXPECT_EQ(image.top, 168);   // (572 - 235) / 2, rounded down
  // The label moved down with the panel and shows as before.
  const RECT label_after = program->ControlRect("Selectcamera");
  EXPECT_EQ(label_after.top, label_before.top + 172);
  EXPECT_EQ(label_after.left, label_before.left);
  EXPECT_TRUE(WaitUntil([&] { return program->Screenshot().Crop(label_after) == at_start; }));
}

TEST_F(ProgramTest, TheCameraListDrawsWholeUnderItsCaption) {
  auto program = Start();
  const RECT list = program->ControlRect("ComboBox1");
  const RECT label = program->ControlRect("Selectcamera");
  ASSERT_GT(label.bottom, list.top);  // the stored layout: the caption's box reaches into it
  // The list's top edge is its border along its whole width, none of it the caption's face.
  const std::uint32_t face = e2e::FaceColour();
  EXPECT_TRUE(WaitUntil([&] {
    const e2e::TPicture shot = program->Screenshot();
    for (int x = list.left + 2; x < list.right - 2; ++x) {
      if (shot.Rgb(x, list.top) == face)
        return false;
    }
    return true;
  }));
  // The caption still shows its text.
  EXPECT_EQ(program->Text("Selectcamera"), "Select camera");
}

TEST_F(ProgramTest, TheWindowCannotBeMadeSmallerThanThePanel) {
  auto program = Start();
  // What the system asks before the user drags the frame smaller: the frame of the panel's
  // width by its height.
  MINMAXINFO info{};
  SendMessageW(program->Window(), WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
  RECT min_frame{0, 0, 640, 128};
  AdjustWindowRectEx(&min_frame,
                     static_cast<DWORD>(GetWindowLongPtrW(program->Window(), GWL_STYLE)), FALSE,
                     static_cast<DWORD>(GetWindowLongPtrW(program->Window(), GWL_EXSTYLE)));
  EXPECT_EQ(info.ptMinTrackSize.x, min_frame.right - min_frame.left);
  EXPECT_EQ(info.ptMinTrackSize.y, min_frame.bottom - min_frame.top);
}

TEST_F(ProgramTest, ClosingTheWindowEndsTheProgram) {
  auto program = Start();
  program->Close();
  DWORD exit_code = 1;
  ASSERT_TRUE(program->WaitForExit(seconds(20), &exit_code));
  EXPECT_EQ(exit_code, 0u);
}

}  // namespace
