#include "capture/device/capture_device_manager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "capture/device/capture_errors.h"
#include "capture/support/fake_devices.h"
#include "runtime/exception.h"

namespace capture_test {
namespace {

using capture::TCaptureDevice;
using capture::TCaptureDeviceManager;
using capture::TCaptureDeviceState;
using capture::TMediaType;
using Strings = std::vector<std::string>;

// A registry whose "platform" lists the devices the test asks for.
class RegistryTest : public testing::Test {
 protected:
  TFakeVideoDevice* AddCamera(const std::string& name, bool is_default = false) {
    return registry_->CreateDevice<TFakeVideoDevice>(is_default, name, &log_);
  }
  TFakeAudioDevice* AddMicrophone(const std::string& name, bool is_default = false) {
    return registry_->CreateDevice<TFakeAudioDevice>(is_default, name, &log_);
  }

  TDeviceLog log_;
  std::unique_ptr<TCaptureDeviceManager> registry_ = std::make_unique<TCaptureDeviceManager>();
};

TEST_F(RegistryTest, EmptyRegistryFindsNothingAndRaisesNothing) {
  EXPECT_EQ(registry_->Count(), 0);
  EXPECT_TRUE(registry_->GetDevicesByMediaType(TMediaType::Video).empty());
  EXPECT_EQ(registry_->GetDevicesByName("Camera"), nullptr);
  EXPECT_EQ(registry_->DefaultVideoCaptureDevice(), nullptr);
  EXPECT_EQ(registry_->DefaultAudioCaptureDevice(), nullptr);
}

TEST_F(RegistryTest, ListsInOrderOfCompletionAndOwnsItsDevices) {
  TFakeAudioDevice* mic = AddMicrophone("Mic", true);
  TFakeVideoDevice* cam = AddCamera("Cam", true);
  ASSERT_EQ(registry_->Count(), 2);
  EXPECT_EQ(&registry_->GetDevice(0), mic);
  EXPECT_EQ(&registry_->Devices(1), cam);
  EXPECT_EQ(cam->Manager(), registry_.get());
  EXPECT_EQ(cam->MediaType(), TMediaType::Video);
  EXPECT_EQ(mic->MediaType(), TMediaType::Audio);
}

TEST_F(RegistryTest, GetDeviceOutsideTheListRaisesArgumentOutOfRange) {
  AddCamera("Cam");
  for (const std::int32_t index : {-1, 1, 2}) {
    try {
      registry_->GetDevice(index);
      ADD_FAILURE() << "index " << index << " did not raise";
    } catch (const runtime::EArgumentOutOfRangeException& e) {
      EXPECT_EQ(e.Message(), "Argument out of range") << index;
    }
  }
}

TEST_F(RegistryTest, DevicesByMediaTypeIsOneRefilledList) {
  AddMicrophone("Mic");
  TFakeVideoDevice* first = AddCamera("Cam 1");
  TFakeVideoDevice* second = AddCamera("Cam 2");
  const std::vector<TCaptureDevice*>& video = registry_->GetDevicesByMediaType(TMediaType::Video);
  EXPECT_EQ(video, (std::vector<TCaptureDevice*>{first, second}));
  const std::vector<TCaptureDevice*>& audio = registry_->GetDevicesByMediaType(TMediaType::Audio);
  EXPECT_EQ(&audio, &video);
  ASSERT_EQ(video.size(), 1u);  // the list obtained first now holds the audio input
  EXPECT_EQ(video[0]->MediaType(), TMediaType::Audio);
}

TEST_F(RegistryTest, DefaultIsTheFirstMarkedElseTheLastOfItsType) {
  struct Case {
    const char* what;
    std::vector<bool> defaults;  // cameras in list order
    int expected;                // index of the camera returned
  };
  const Case cases[] = {
      {"none marked: the last", {false, false, false}, 2},
      {"one marked, others follow", {false, true, false}, 1},
      {"two marked: the first of them", {false, true, true}, 1},
  };
  for (const Case& c : cases) {
    registry_ = std::make_unique<TCaptureDeviceManager>();
    AddMicrophone("Mic", true);  // another type never answers for cameras
    std::vector<TCaptureDevice*> cameras;
    for (std::size_t i = 0; i < c.defaults.size(); ++i)
      cameras.push_back(AddCamera("Cam " + std::to_string(i), c.defaults[i]));
    AddMicrophone("Mic 2");
    EXPECT_EQ(registry_->DefaultVideoCaptureDevice(), cameras[c.expected]) << c.what;
    EXPECT_EQ(registry_->GetDefaultDeviceByMediaType(TMediaType::Video), cameras[c.expected])
        << c.what;
  }
}

TEST_F(RegistryTest, NameLookupReturnsTheLastMatchIgnoringCase) {
  TFakeAudioDevice* mic = AddMicrophone("USB Device");
  TFakeVideoDevice* usb = AddCamera("USB Device");
  TFakeVideoDevice* first_twin = AddCamera("Twin");
  TFakeVideoDevice* second_twin = AddCamera("Twin");
  TFakeVideoDevice* umlaut = AddCamera("Kamera Äußen");
  struct Case {
    const char* name;
    TCaptureDevice* expected;
  };
  const Case cases[] = {
      {"Twin", second_twin},     // two with the same name: the one listed later
      {"tWIN", second_twin},     // case ignored
      {"USB Device", usb},       // the camera, listed after the audio input
      {"kamera äUßen", umlaut},  // case ignored beyond ASCII
      {"Twin ", nullptr},        // whole texts only
      {"Twi", nullptr},          // no prefix matches
      {"", nullptr},             // no device is nameless
  };
  for (const Case& c : cases)
    EXPECT_EQ(registry_->GetDevicesByName(c.name), c.expected) << '"' << c.name << '"';
  EXPECT_NE(first_twin, second_twin);
  EXPECT_NE(mic, nullptr);
}

TEST_F(RegistryTest, StartStopsACapturingDeviceFirstAndStopAlwaysAsksTheDevice) {
  TFakeVideoDevice* cam = AddCamera("Cam");
  cam->StopCapture();  // stopped already: the device is asked, nothing changes
  EXPECT_EQ(cam->stop_calls, 1);
  EXPECT_EQ(cam->State(), TCaptureDeviceState::Stopped);
  cam->StartCapture();
  cam->StartCapture();
  EXPECT_EQ(cam->State(), TCaptureDeviceState::Capturing);
  EXPECT_EQ(log_.entries, (Strings{"start Cam", "stop Cam", "start Cam"}));
}

TEST_F(RegistryTest, DestructionStopsAndDestroysEveryDeviceInListOrder) {
  AddCamera("A")->StartCapture();
  AddMicrophone("B");
  AddCamera("C")->StartCapture();
  log_.entries.clear();
  registry_.reset();
  EXPECT_EQ(log_.entries, (Strings{"stop A", "destroy A", "destroy B", "stop C", "destroy C"}));
}

TEST_F(RegistryTest, RemoveDeviceStopsAndDestroysItOnceAndForgetsIt) {
  TFakeVideoDevice* a = AddCamera("A");
  TFakeVideoDevice* b = AddCamera("B");
  b->StartCapture();
  const std::vector<TCaptureDevice*>& video = registry_->GetDevicesByMediaType(TMediaType::Video);
  // Its own stop asks for its removal again while it is being taken out.
  b->remove_itself_on_stop = true;
  b->removal_registry = registry_.get();
  log_.entries.clear();
  registry_->RemoveDevice(b);
  EXPECT_EQ(log_.entries, (Strings{"stop B", "destroy B"}));
  EXPECT_EQ(registry_->Count(), 1);
  EXPECT_EQ(video, (std::vector<TCaptureDevice*>{a}));  // no dangling entry left behind
  EXPECT_EQ(registry_->GetDevicesByName("B"), nullptr);
  registry_->RemoveDevice(nullptr);
  log_.entries.clear();
  registry_.reset();
  EXPECT_EQ(log_.entries, (Strings{"destroy A"}));
}

TEST_F(RegistryTest, RemoveDeviceIgnoresADeviceOfAnotherRegistry) {
  TCaptureDeviceManager other;
  TFakeVideoDevice* foreign = other.CreateDevice<TFakeVideoDevice>(false, "Foreign", &log_);
  AddCamera("Own");
  registry_->RemoveDevice(foreign);
  EXPECT_EQ(foreign->Manager(), &other);
  EXPECT_EQ(other.Count(), 1);
  EXPECT_EQ(registry_->Count(), 1);
}

TEST_F(RegistryTest, DeviceStopsWhenItsOwnerDropsItUnlisted) {
  auto unlisted =
      capture::MakeCaptureDevice<TFakeVideoDevice>(registry_.get(), false, "Loose", &log_);
  unlisted->StartCapture();
  unlisted.reset();  // its registry never listed it: nothing to take out
  EXPECT_EQ(log_.entries, (Strings{"start Loose", "stop Loose", "destroy Loose"}));
  EXPECT_EQ(registry_->Count(), 0);
}

// A registry in the middle of its destruction no longer takes devices: the device offered is
// stopped and destroyed at once instead of being left without an owner.
TEST_F(RegistryTest, RegistryWithoutItsListDestroysADeviceOffered) {
  struct TEndingRegistry : TCaptureDeviceManager {
    using TCaptureDeviceManager::DestroyDevices;
  } ending;
  ending.CreateDevice<TFakeVideoDevice>(true, "Listed", &log_);
  ending.DestroyDevices();
  auto late = capture::MakeCaptureDevice<TFakeVideoDevice>(&ending, false, "Late", &log_);
  late->StartCapture();
  EXPECT_EQ(ending.AddDevice(std::move(late)), nullptr);
  EXPECT_EQ(ending.Count(), 0);
  EXPECT_EQ(log_.entries, (Strings{"destroy Listed", "start Late", "stop Late", "destroy Late"}));
}

// ---- the process's registry ----

class ProcessRegistryTest : public testing::Test {
 protected:
  void SetUp() override { TCaptureDeviceManager::UnInitialize(); }
  void TearDown() override {
    TCaptureDeviceManager::UnInitialize();
    TCaptureDeviceManager::SetManagerFactory({});
  }
};

// Platform registries built by the factory below list one camera.
class TOneCameraRegistry : public TCaptureDeviceManager {
 public:
  TOneCameraRegistry() { CreateDevice<TFakeVideoDevice>(true, "Platform camera"); }
};

class TCustomCamera final : public capture::TVideoCaptureDevice {
 public:
  TCustomCamera(TCaptureDeviceManager* manager, bool is_default)
      : TVideoCaptureDevice(manager, is_default) {}
  std::string GetDeviceProperty(TProperty prop) const override {
    return prop == TProperty::Name ? "Custom" : "";
  }
  TCaptureDeviceState GetDeviceState() const override { return TCaptureDeviceState::Stopped; }

 protected:
  void DoStartCapture() override {}
  void DoStopCapture() override {}
  void DoSampleBufferToBitmap(imaging::TBitmap& /*bitmap*/, bool /*set_size*/) override {}
};

TEST_F(ProcessRegistryTest, NoRegistryObjectRaises) {
  TCaptureDeviceManager::SetManagerFactory([] { return nullptr; });
  try {
    TCaptureDeviceManager::InternalGetCaptureDeviceManager();
    FAIL() << "no exception";
  } catch (const capture::ECaptureDeviceException& e) {
    EXPECT_EQ(e.Message(), "No CaptureDeviceManager implementation found");
  }
}

TEST_F(ProcessRegistryTest, MadeOnceWithRegisteredClassesAfterThePlatformsDevices) {
  int made = 0;
  TCaptureDeviceManager::SetManagerFactory([&made] {
    ++made;
    return std::make_unique<TOneCameraRegistry>();
  });
  TCaptureDeviceManager::RegisterCaptureDeviceClass(capture::CaptureDeviceClassOf<TCustomCamera>());
  TCaptureDeviceManager::RegisterCaptureDeviceClass(capture::CaptureDeviceClassOf<TCustomCamera>());
  TCaptureDeviceManager& registry = TCaptureDeviceManager::InternalGetCaptureDeviceManager();
  EXPECT_EQ(&TCaptureDeviceManager::InternalGetCaptureDeviceManager(), &registry);
  EXPECT_EQ(made, 1);
  ASSERT_EQ(registry.Count(), 3);  // no duplicate test: the class is made twice
  EXPECT_EQ(registry.GetDevice(0).Name(), "Platform camera");
  for (const std::int32_t i : {1, 2}) {
    EXPECT_EQ(registry.GetDevice(i).Name(), "Custom");
    EXPECT_FALSE(registry.GetDevice(i).IsDefault());
    EXPECT_EQ(registry.GetDevice(i).Manager(), &registry);
  }
  TCaptureDeviceManager::UnInitialize();  // forgets the classes too
  TCaptureDeviceManager& again = TCaptureDeviceManager::InternalGetCaptureDeviceManager();
  EXPECT_EQ(made, 2);
  EXPECT_EQ(again.Count(), 1);
}

}  // namespace
}  // namespace capture_test
