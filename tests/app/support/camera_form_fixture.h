#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/camera/camera_form.h"
#include "app/support/fake_camera.h"
#include "app/support/redirected_files.h"
#include "app/system/date_time.h"
#include "support/scratch_dir.h"
#include "ui/controls/button.h"
#include "ui/controls/combo_box.h"
#include "ui/controls/edit.h"
#include "ui/support/ui_fixture.h"

namespace app_test {

// The camera window on the headless widget set, with a registry of small fake cameras, the
// real codecs, a settable clock, and the data directory and the program's directory moved into
// a scratch directory (the window still sees and reports its own paths).
class TCameraFormFixture : public ui_test::TUiFixture {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The program's file as the window sees it, and its directory with the separator.
  static const std::string kProgramFile;
  static const std::string kProgramDir;

  // Devices the registry will list, in the order of these calls; call before MakeWindow.
  void AddCamera(const std::string& name) { devices_.push_back({true, name}); }
  void AddAudioInput(const std::string& name) { devices_.push_back({false, name}); }
  // Builds the window (FormCreate runs) and shows it (the first activation runs).
  void MakeWindow(bool show = true);
  TFakeCamera& Camera(std::size_t index) { return *cameras_.at(index); }

  app::TCameraForm& Form() { return *form_; }
  // The user's actions.
  void Choose(int index) { PeerOf(*form_->ComboBox1).Choose(index); }
  void ClickStart() { PeerOf(*form_->Start).Click(); }
  void ClickSnap() { PeerOf(*form_->Snap).Click(); }
  void TypeName(const std::string& text) { PeerOf(*form_->Edit1).Type(text); }
  // Another program active, then the window again.
  void SwitchAwayAndBack();

  void SetTime(const app::TDateTime& time) { now_ = time; }

  // Where a path of the window is on disk.
  std::filesystem::path OnDisk(const std::string& path) const {
    return std::filesystem::path(files_.Resolve(path));
  }
  void MakeDataDirectory(bool with_images);
  // Files in a directory of the window's, by name.
  std::vector<std::string> FilesIn(const std::string& directory) const;

  std::string DataDir() const { return std::string(app::kDataDirectory); }
  std::string ImageDir() const { return std::string(app::kImageDirectory) + app::kPathSeparator; }
  const std::vector<runtime_test::TTestPlatform::TBox>& Boxes() { return Platform().Boxes(); }

  testsupport::TScratchDir scratch_{"camera_form"};
  TRedirectedFiles files_;
  std::unique_ptr<app::TCameraForm> form_;
  std::vector<TFakeCamera*> cameras_;  // not owning: the registry owns them

 private:
  // COM for the Windows codecs, as the program's start-up gives it (made first, gone last).
  std::shared_ptr<void> com_;
  struct TDevice {
    bool camera;
    std::string name;
  };
  std::vector<TDevice> devices_;
  app::TDateTime now_{2016, 11, 4, 15, 7, 9, 0};
  runtime::IFileSystem* previous_file_system_ = nullptr;
  runtime::ISafeSaveSystem* previous_safe_save_system_ = nullptr;
  app::IDirectoryApi* previous_directory_api_ = nullptr;
};

}  // namespace app_test
