// The real Linux program, started and used as a person would: the window, the save location
// as the data directory comes and goes, switching to another window and back, resizing and
// closing.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <vector>

#include <QTest>
#include <string>

#include "app/linux/support/program_fixture.h"
#include "app/linux/support/screen_text.h"
#include "app/support/snapshot_files.h"

namespace {

using e2e::ShowsLabel;
using e2e::WaitUntil;
using std::chrono::seconds;

constexpr char kImageMessage[] = "Pictures will be saved to:  /srv/Quorve/Database/images";

class ProgramTest : public e2e::TProgramFixture {
 protected:
  // Label2 and Label3 as the window shows them.
  bool Label2Shows(e2e::TProgramWindow& program, const std::string& text) {
    return WaitUntil([&] { return Label2Now(program, text); }, seconds(10));
  }
  bool Label2Now(e2e::TProgramWindow& program, const std::string& text) {
    const imaging::TRectF at = program.ControlRect("Label2");
    return ShowsLabel(program.Screenshot(), at.Left, at.Top, text);
  }
  std::string ProgramMessage(e2e::TProgramWindow& program) {
    return "Picture will be saved to: " + program.ProgramDir();
  }
};

TEST_F(ProgramTest, WithoutTheDataDirectoryPicturesGoBesideTheProgram) {
  auto program = Start();
  EXPECT_EQ(program->Title(), "Web camera and capture.");
  EXPECT_TRUE(Label2Shows(*program, ProgramMessage(*program)));
  EXPECT_FALSE(std::filesystem::exists("/srv/Quorve"));
}

TEST_F(ProgramTest, WithTheDataDirectoryTheImageDirectoryIsMade) {
  MakeDataDirectory(false);
  auto program = Start();
  EXPECT_TRUE(Label2Shows(*program, kImageMessage));
  EXPECT_TRUE(std::filesystem::is_directory(kImageDir));
}

TEST_F(ProgramTest, ADataDirectoryMadeWhileRunningCountsAfterSwitchingBack) {
  auto program = Start();
  ASSERT_TRUE(Label2Shows(*program, ProgramMessage(*program)));
  MakeDataDirectory(false);
  EXPECT_TRUE(program->SwitchAwayAndBack([&] { return Label2Now(*program, kImageMessage); }));
  EXPECT_TRUE(std::filesystem::is_directory(kImageDir));
  RemoveDataDirectory();
  EXPECT_TRUE(
      program->SwitchAwayAndBack([&] { return Label2Now(*program, ProgramMessage(*program)); }));
}

TEST_F(ProgramTest, SnapWithoutACameraSaysSoUntilTheWindowIsActivatedAgain) {
  auto program = Start();
  program->Click("Snap");
  EXPECT_TRUE(
      WaitUntil([&] { return program->Title() == "Video capture devices not available."; }));
  EXPECT_TRUE(
      program->SwitchAwayAndBack([&] { return program->Title() == "Web camera and capture."; }));
  EXPECT_EQ(e2e::Pictures(program->ProgramDir()), std::vector<std::string>{});
}

TEST_F(ProgramTest, ResizingKeepsThePanelAtTheBottom) {
  auto program = Start();
  const imaging::TRectF before = program->ControlRect("Selectcamera");
  // The window may be mapped before its first paint: the reference is the label once drawn.
  ASSERT_TRUE(WaitUntil(
      [&] { return ShowsLabel(program->Screenshot(), before.Left, before.Top, "Select camera"); }));
  const QImage at_start = e2e::Crop(program->Screenshot(), before);
  program->Resize(1000, 700);
  ASSERT_TRUE(WaitUntil([&] { return program->ClientSize() == imaging::TPointF{1000, 700}; }));
  const imaging::TRectF after = program->ControlRect("Selectcamera");
  EXPECT_EQ(after.Top, before.Top + 172);
  EXPECT_TRUE(WaitUntil([&] { return e2e::Crop(program->Screenshot(), after) == at_start; }));
}

TEST_F(ProgramTest, TheWindowsClassIsTheProgramsName) {
  auto program = Start();
  const e2e::TCommandResult result =
      e2e::RunCommand({"xprop", "-id", program->WindowId(), "WM_CLASS"});
  ASSERT_EQ(result.status, 0) << result.output;
  // Instance and class.
  EXPECT_EQ(result.output, "WM_CLASS(STRING) = \"camera-snapshot\", \"camera-snapshot\"\n");
}

TEST_F(ProgramTest, TheWindowCannotBeMadeSmallerThanThePanel) {
  auto program = Start();
  program->Resize(200, 60);
  // The window manager keeps the minimum: the panel's width by its height.
  EXPECT_TRUE(WaitUntil([&] {
    return program->ClientSize() == imaging::TPointF{640, 128};
  })) << program->ClientSize().X
      << " x " << program->ClientSize().Y;
  const imaging::TRectF label = program->ControlRect("Selectcamera");
  EXPECT_TRUE(WaitUntil(
      [&] { return ShowsLabel(program->Screenshot(), label.Left, label.Top, "Select camera"); }));
}

TEST_F(ProgramTest, EveryFocusableControlShowsTheFocusAndEnterOrSpacePressesAButton) {
  auto program = Start({"--test-camera"});
  program->ChooseCamera(0);  // enables Start; the list keeps the focus
  const auto shot_of = [&](const std::string& name) {
    // A little around the control, where a focus frame may be drawn.
    const imaging::TRectF at = program->ControlRect(name);
    return e2e::Crop(program->Screenshot(),
                     imaging::TRectF{at.Left - 2, at.Top - 2, at.Right + 2, at.Bottom + 2});
  };
  program->Key("shift+Tab");
  const std::vector<std::string> order{"Start", "ComboBox1", "Snap", "Edit1"};
  std::map<std::string, QImage> focused;
  for (std::size_t i = 0; i < order.size(); ++i) {
    const std::string& name = order[i];
    QTest::qWait(150);  // the repaint of the focus change
    focused[name] = shot_of(name);
    program->Key("Tab");
    // Once the focus has left it, the control looks otherwise: it showed the focus.
    EXPECT_TRUE(WaitUntil([&] { return shot_of(name) != focused[name]; }, seconds(5))) << name;
  }
  // Round again to Start: Enter starts the preview (the button then reads "Stop"), Space stops
  // it (it reads "Start" again).
  ASSERT_TRUE(WaitUntil([&] { return shot_of("Start") == focused["Start"]; }, seconds(5)));
  program->Key("Return");
  EXPECT_TRUE(WaitUntil([&] { return shot_of("Start") != focused["Start"]; }, seconds(5)));
  program->Key("space");
  EXPECT_TRUE(WaitUntil([&] { return shot_of("Start") == focused["Start"]; }, seconds(5)));
}

TEST_F(ProgramTest, ClosingTheWindowEndsTheProgram) {
  auto program = Start();
  program->Close();
  int status = -1;
  ASSERT_TRUE(program->WaitForExit(seconds(20), &status));
  EXPECT_EQ(status, 0);
}

}  // namespace
