// The activation handler: caption, result line and the save location, decided anew on every
// activation from whether the data directory exists.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/support/camera_form_fixture.h"
#include "ui/controls/label.h"

namespace {

class SaveLocationTest : public app_test::TCameraFormFixture {
 protected:
  std::string ImageMessage() {
    return "Pictures will be saved to:  " + std::string(app::kImageDirectory);
  }
  std::string ProgramMessage() { return "Picture will be saved to: " + kProgramDir; }
  bool OnDiskDirectory(const std::string& path) {
    return std::filesystem::is_directory(OnDisk(path));
  }
  void WriteFile(const std::string& path) { std::ofstream(OnDisk(path)) << "not a directory"; }
};

// What is on disk at the first activation.
enum class TOnDisk { Nothing, DataDirectory, DataAndImages, DataIsAFile, ImagesIsAFile };

struct TLocationCase {
  const char* name;
  TOnDisk on_disk;
  bool image_directory;  // the message names it
  bool images_exist;     // afterwards, as a directory
};

class SaveLocationCaseTest : public SaveLocationTest,
                             public ::testing::WithParamInterface<TLocationCase> {
 protected:
  void Prepare(TOnDisk on_disk) {
    switch (on_disk) {
      case TOnDisk::Nothing:
        break;
      case TOnDisk::DataDirectory:
        MakeDataDirectory(false);
        break;
      case TOnDisk::DataAndImages:
        MakeDataDirectory(true);
        break;
      case TOnDisk::DataIsAFile:
        std::filesystem::create_directories(OnDisk(DataDir()).parent_path());
        WriteFile(DataDir());
        break;
      case TOnDisk::ImagesIsAFile:
        MakeDataDirectory(false);
        WriteFile(std::string(app::kImageDirectory));
        break;
    }
  }
};

TEST_P(SaveLocationCaseTest, TheFirstActivationDecidesTheLocation) {
  Prepare(GetParam().on_disk);
  MakeWindow();
  EXPECT_EQ(Form().Label2->Text(), GetParam().image_directory ? ImageMessage() : ProgramMessage());
  EXPECT_EQ(OnDiskDirectory(std::string(app::kImageDirectory)), GetParam().images_exist);
  // The stored texts are gone before any input.
  EXPECT_EQ(Form().Caption(), "Web camera and capture.");
  EXPECT_EQ(Form().Label3->Text(), "");
  EXPECT_TRUE(Boxes().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SaveLocationCaseTest,
    ::testing::Values(TLocationCase{"images_made", TOnDisk::DataDirectory, true, true},
                      TLocationCase{"images_there", TOnDisk::DataAndImages, true, true},
                      TLocationCase{"no_data_directory", TOnDisk::Nothing, false, false},
                      TLocationCase{"data_directory_a_file", TOnDisk::DataIsAFile, false, false},
                      // The image directory cannot be made: nothing is said, the location stays.
                      TLocationCase{"images_a_file", TOnDisk::ImagesIsAFile, true, false}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(SaveLocationTest, ADataDirectoryMadeWhileRunningCountsFromTheNextActivation) {
  AddCamera("Camera A");
  MakeWindow();
  ASSERT_EQ(Form().Label2->Text(), ProgramMessage());
  MakeDataDirectory(false);
  // Until the next activation the program's directory stays in use.
  Choose(0);
  ClickStart();
  ASSERT_TRUE(Camera(0).Deliver(8, 8, 0xFF00FF00));
  PeerOf(*Form().Snap).Click();
  EXPECT_EQ(FilesIn(kProgramDir).size(), 1u);
  EXPECT_NE(Form().Label3->Text(), "");
  EXPECT_FALSE(OnDiskDirectory(std::string(app::kImageDirectory)));

  SwitchAwayAndBack();
  EXPECT_EQ(Form().Label2->Text(), ImageMessage());
  EXPECT_TRUE(OnDiskDirectory(std::string(app::kImageDirectory)));
  EXPECT_EQ(Form().Label3->Text(), "");
  PeerOf(*Form().Snap).Click();
  EXPECT_EQ(FilesIn(ImageDir()).size(), 1u);

  // Gone again: the next activation goes back to the program's directory.
  std::filesystem::remove_all(OnDisk(DataDir()));
  SwitchAwayAndBack();
  EXPECT_EQ(Form().Label2->Text(), ProgramMessage());
}

}  // namespace
