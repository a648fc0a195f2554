#include "app/support/camera_form_fixture.h"

#include <algorithm>

#include "app/system/directories.h"
#include "app/system/program_file.h"
#include "capture/device/audio_capture_device.h"
#include "capture/device/capture_device_manager.h"
#include "imaging/codecs/register_codecs.h"
#include "imaging/support/com_scope.h"
#include "ui/controls/combo_box.h"

namespace app_test {

#ifdef _WIN32
const std::string TCameraFormFixture::kProgramFile = "D:\\Tools\\camera-snapshot.exe";
const std::string TCameraFormFixture::kProgramDir = "D:\\Tools\\";
#else
const std::string TCameraFormFixture::kProgramFile = "/opt/Tools/camera-snapshot";
const std::string TCameraFormFixture::kProgramDir = "/opt/Tools/";
#endif

namespace {

// An audio input of the fake registry, listed only by name.
class TFakeAudioInput final : public capture::TAudioCaptureDevice {
 public:
  TFakeAudioInput(capture::TCaptureDeviceManager* manager, bool is_default, std::string name)
      : TAudioCaptureDevice(manager, is_default), name_(std::move(name)) {}
  std::string GetDeviceProperty(TProperty prop) const override {
    return prop == TProperty::Name ? name_ : std::string();
  }
  capture::TCaptureDeviceState GetDeviceState() const override {
    return capture::TCaptureDeviceState::Stopped;
  }

 protected:
  void DoStartCapture() override {}
  void DoStopCapture() override {}

 private:
  std::string name_;
};

}  // namespace

void TCameraFormFixture::SetUp() {
  com_ = std::make_shared<imaging::testing_support::TComScope>();
  TUiFixture::SetUp();
  UseModalBoxes();
  imaging::RegisterBitmapCodecs();
  files_.Map(std::string(app::kDataDirectory), (scratch_.Path() / "Database").string());
  std::string program_dir = kProgramDir;
  program_dir.pop_back();
  files_.Map(program_dir, (scratch_.Path() / "Tools").string());
  std::filesystem::create_directories(scratch_.Path() / "Tools");
  previous_file_system_ = runtime::SetFileSystem(&files_);
  previous_safe_save_system_ = runtime::SetSafeSaveSystem(&files_);
  previous_directory_api_ = app::SetDirectoryApi(&files_);
  app::SetProgramFileSource([] { return kProgramFile; });
  app::SetClock([this] { return now_; });
  capture::TCaptureDeviceManager::SetManagerFactory([this] {
    auto registry = std::make_unique<capture::TCaptureDeviceManager>();
    for (const TDevice& device : devices_) {
      if (device.camera)
        cameras_.push_back(registry->CreateDevice<TFakeCamera>(cameras_.empty(), device.name));
      else
        registry->CreateDevice<TFakeAudioInput>(false, device.name);
    }
    return registry;
  });
}

void TCameraFormFixture::TearDown() {
  form_.reset();
  capture::TCaptureDeviceManager::UnInitialize();
  capture::TCaptureDeviceManager::SetManagerFactory({});
  app::SetClock({});
  app::SetProgramFileSource({});
  app::SetDirectoryApi(previous_directory_api_);
  runtime::SetSafeSaveSystem(previous_safe_save_system_);
  runtime::SetFileSystem(previous_file_system_);
  imaging::UnregisterBitmapCodecs();
  TUiFixture::TearDown();
  com_.reset();
}

void TCameraFormFixture::MakeWindow(bool show) {
  form_ = ui::MakeForm<app::TCameraForm>();
  if (show)
    form_->Show();
}

void TCameraFormFixture::SwitchAwayAndBack() {
  WindowOf(*form_).Deactivate();
  WindowOf(*form_).Activate();
}

void TCameraFormFixture::MakeDataDirectory(bool with_images) {
  std::filesystem::create_directories(OnDisk(DataDir()));
  if (with_images)
    std::filesystem::create_directories(OnDisk(std::string(app::kImageDirectory)));
}

std::vector<std::string> TCameraFormFixture::FilesIn(const std::string& directory) const {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(OnDisk(directory), error)) {
    if (entry.is_regular_file())
      names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace app_test
