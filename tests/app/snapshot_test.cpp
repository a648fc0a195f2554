// The snapshot: the file name from the typed name, the save location and the time stamp, the
// file's picture, the window's messages, and what a failed save or restart leaves behind.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/support/camera_form_fixture.h"
#include "imaging/bitmap/bitmap.h"
#include "imaging/bitmap/bitmap_data.h"
#include "imaging/codecs/bitmap_files.h"
#include "ui/controls/button.h"
#include "ui/controls/edit.h"
#include "ui/controls/image.h"
#include "ui/controls/label.h"

namespace {

using capture::TCaptureDeviceState;

constexpr std::uint32_t kRed = 0xFFFF0000;
constexpr std::uint32_t kBlue = 0xFF0000FF;

class SnapshotTest : public app_test::TCameraFormFixture {
 protected:
  // A running preview of camera "Camera A" showing a frame of `color`.
  void StartPreview(bool data_directory, std::uint32_t color = kRed) {
    if (data_directory)
      MakeDataDirectory(true);
    AddCamera("Camera A");
    MakeWindow();
    Choose(0);
    ClickStart();
    ASSERT_TRUE(Camera(0).Deliver(64, 48, color));
  }
  // The colour of the picture file's pixel (10, 10) as 0xAARRGGBB, read through the codecs.
  std::uint32_t FilePixel(const std::string& path) {
    std::unique_ptr<imaging::TBitmap> picture = imaging::CreateFromFile(path);
    EXPECT_EQ(picture->Width(), 64);
    EXPECT_EQ(picture->Height(), 48);
    imaging::TBitmapData data;
    if (!picture->Map(imaging::TMapAccess::Read, data))
      return 0;
    std::uint32_t pixel = 0;
    std::memcpy(&pixel, static_cast<const std::uint8_t*>(data.Data) + 10 * data.Pitch + 40, 4);
    picture->Unmap(data);
    return pixel;
  }
  std::string Saved(const std::string& path) { return "Picture saved as: " + path; }
};

struct TNameCase {
  const char* name;
  const char* typed;  // nullptr: nothing typed
  bool data_directory;
  const char* base;  // what precedes the stamp
};

class SnapshotNameTest : public SnapshotTest, public ::testing::WithParamInterface<TNameCase> {};

TEST_P(SnapshotNameTest, TheFileJoinsDirectoryNameAndStamp) {
  const TNameCase& c = GetParam();
  StartPreview(c.data_directory);
  if (c.typed != nullptr)
    TypeName(c.typed);
  ClickSnap();
  const std::string directory = c.data_directory ? ImageDir() : kProgramDir;
  const std::string path = directory + c.base + "04 11 16 15 07 09.bmp";
  ASSERT_TRUE(Boxes().empty()) << Boxes()[0].text;
  EXPECT_TRUE(std::filesystem::exists(OnDisk(path))) << path;
  EXPECT_EQ(FilesIn(directory).size(), 1u);
  EXPECT_EQ(FilePixel(path), kRed);
  EXPECT_EQ(Form().Label3->Text(), Saved(path));
  EXPECT_EQ(Form().Edit1->Text(), "");
  // The preview runs again, the buttons as they were.
  EXPECT_EQ(Camera(0).State(), TCaptureDeviceState::Capturing);
  EXPECT_EQ(Camera(0).Starts(), 2);
  EXPECT_EQ(Form().Start->Text(), "Stop");
  EXPECT_TRUE(Form().Snap->Enabled());
}

INSTANTIATE_TEST_SUITE_P(
    Names, SnapshotNameTest,
    ::testing::Values(TNameCase{"typed_image_directory", "Smith", true, "Smith"},
                      TNameCase{"typed_program_directory", "Smith", false, "Smith"},
                      TNameCase{"none_image_directory", nullptr, true, "Cust"},
                      TNameCase{"none_program_directory", nullptr, false, "Cust"},
                      TNameCase{"one_space", " ", true, " "},
                      TNameCase{"cust_typed", "Cust", true, "Cust"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

struct TStampCase {
  const char* name;
  app::TDateTime time;
  const char* stamp;
};

class SnapshotStampTest : public SnapshotTest, public ::testing::WithParamInterface<TStampCase> {};

TEST_P(SnapshotStampTest, TheStampIsTheLocalTimeOfTheClick) {
  StartPreview(false);
  SetTime(GetParam().time);
  ClickSnap();
  const std::string path = kProgramDir + "Cust" + GetParam().stamp + ".bmp";
  EXPECT_EQ(Form().Label3->Text(), Saved(path));
  EXPECT_TRUE(std::filesystem::exists(OnDisk(path))) << path;
}

INSTANTIATE_TEST_SUITE_P(
    Times, SnapshotStampTest,
    ::testing::Values(
        TStampCase{"afternoon", {2016, 11, 4, 15, 7, 9, 500}, "04 11 16 15 07 09"},
        TStampCase{"half_past_midnight", {2016, 11, 4, 0, 30, 0, 0}, "04 11 16 00 30 00"},
        TStampCase{"noon", {2016, 11, 4, 12, 0, 0, 0}, "04 11 16 12 00 00"},
        TStampCase{"end_of_century", {2099, 12, 31, 23, 59, 59, 999}, "31 12 99 23 59 59"},
        TStampCase{"february", {2017, 2, 1, 9, 5, 3, 0}, "01 02 17 09 05 03"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(SnapshotTest, TwoSnapsInOneSecondLeaveTheLaterPicture) {
  StartPreview(true, kRed);
  ClickSnap();
  ASSERT_TRUE(Camera(0).Deliver(64, 48, kBlue));
  ClickSnap();
  const std::string path = ImageDir() + "Cust04 11 16 15 07 09.bmp";
  EXPECT_EQ(FilesIn(ImageDir()), std::vector<std::string>{"Cust04 11 16 15 07 09.bmp"});
  EXPECT_EQ(FilePixel(path), kBlue);
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(SnapshotTest, ANameWithASeparatorSavesIntoThatSubdirectoryWhenItExists) {
  StartPreview(true);
  std::filesystem::create_directories(OnDisk(ImageDir() + "Smith"));
  TypeName(std::string("Smith") + app::kPathSeparator + "front");
  ClickSnap();
  const std::string path =
      ImageDir() + "Smith" + app::kPathSeparator + "front04 11 16 15 07 09.bmp";
  EXPECT_TRUE(Boxes().empty());
  EXPECT_TRUE(std::filesystem::exists(OnDisk(path)));
  EXPECT_EQ(Form().Label3->Text(), Saved(path));
}

TEST_F(SnapshotTest, AFailedSaveKeepsTheNameAndTheMessageAndLeavesTheCameraStopped) {
  StartPreview(true);
  ClickSnap();  // one good picture first: Label3 holds its path
  const std::string first = Form().Label3->Text();
  ASSERT_EQ(first, Saved(ImageDir() + "Cust04 11 16 15 07 09.bmp"));
  // The name leads into a directory that does not exist.
  const std::string typed = std::string("Nobody") + app::kPathSeparator + "Smith";
  TypeName(typed);
  std::string label3_at_box;
  std::string edit1_at_box;
  TCaptureDeviceState state_at_box = TCaptureDeviceState::Capturing;
  UseModalBoxes([&] {
    label3_at_box = Form().Label3->Text();
    edit1_at_box = Form().Edit1->Text();
    state_at_box = Camera(0).State();
  });
  ClickSnap();
  ASSERT_EQ(Boxes().size(), 1u);
  const std::string path = ImageDir() + typed + "04 11 16 15 07 09.bmp";
  EXPECT_NE(Boxes()[0].text.find(path), std::string::npos) << Boxes()[0].text;
  EXPECT_FALSE(std::filesystem::exists(OnDisk(path)));
  EXPECT_EQ(label3_at_box, first);
  EXPECT_EQ(edit1_at_box, typed);
  EXPECT_EQ(state_at_box, TCaptureDeviceState::Stopped);
  // Closing the box activated the window again: caption set, Label3 cleared.
  EXPECT_EQ(Form().Label3->Text(), "");
  EXPECT_EQ(Form().Caption(), "Web camera and capture.");
  EXPECT_EQ(Form().Edit1->Text(), typed);
  EXPECT_EQ(Camera(0).State(), TCaptureDeviceState::Stopped);
  EXPECT_EQ(Form().Start->Text(), "Stop");
  EXPECT_TRUE(Form().Snap->Enabled());
  // The next click on the button finds the camera stopped and starts it.
  ClickStart();
  EXPECT_EQ(Camera(0).State(), TCaptureDeviceState::Capturing);
  EXPECT_EQ(Form().Start->Text(), "Stop");
}

TEST_F(SnapshotTest, SnapWithoutACurrentCameraSavesNothing) {
  MakeDataDirectory(true);
  AddCamera("Camera A");
  MakeWindow();
  ClickSnap();
  EXPECT_EQ(Form().Caption(), "Video capture devices not available.");
  EXPECT_TRUE(FilesIn(ImageDir()).empty());
  EXPECT_TRUE(FilesIn(kProgramDir).empty());
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(Form().Label3->Text(), "");
}

TEST_F(SnapshotTest, SnapBeforeAnyFrameReportsTheFailedSaveAndLeavesNoFile) {
  MakeDataDirectory(true);
  AddCamera("Camera A");
  MakeWindow();
  Choose(0);  // current, never started: there is no picture
  TypeName("Smith");
  ClickSnap();
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].text, "Saving bitmap failed.");
  EXPECT_TRUE(FilesIn(ImageDir()).empty());
  EXPECT_EQ(Form().Edit1->Text(), "Smith");
  EXPECT_EQ(Camera(0).Starts(), 0);
}

TEST_F(SnapshotTest, ACameraThatDoesNotStartAgainIsReportedAfterThePictureIsSaved) {
  StartPreview(true);
  Camera(0).SetFailStart(true);
  TypeName("Smith");
  ClickSnap();
  const std::string path = ImageDir() + "Smith04 11 16 15 07 09.bmp";
  EXPECT_TRUE(std::filesystem::exists(OnDisk(path)));
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].text,
            "The picture was saved, but the camera \"Camera A\" did not start again.");
  EXPECT_EQ(Form().Edit1->Text(), "");
  EXPECT_EQ(Camera(0).State(), TCaptureDeviceState::Stopped);
  EXPECT_EQ(Form().Start->Text(), "Start");
}

}  // namespace
