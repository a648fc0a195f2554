// The Windows registry and its devices' texts through Wine's real system device enumerator,
// with virtual cameras and audio inputs registered in the test's prefix; the program's
// registry with the in-process test cameras; an audio input recording into an AVI file.
#include "capture/windows/windows_capture_device_manager.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "capture/device/audio_capture_device.h"
#include "capture/device/capture_device_manager.h"
#include "capture/device/video_capture_device.h"
#include "capture/support/main_thread_fixture.h"
#include "capture/windows/support/failing_direct_show_api.h"
#include "capture/windows/support/frame_checks.h"
#include "capture/windows/support/registered_cameras.h"
#include "capture/windows/virtual_camera/virtual_camera_status.h"
#include "capture/windows/virtual_test_cameras.h"
#include "capture/windows/windows_audio_capture_device.h"
#include "capture/windows/windows_video_capture_device.h"
#include "runtime/windows/wide_text.h"

namespace capture {
namespace {

using namespace capture::virtual_camera;
using testing_support::CameraInstance;
using testing_support::TComApartment;
using testing_support::TFailingDirectShowApi;
using testing_support::TFrameRecorder;
using testing_support::TRegisteredCameras;
using testing_support::TStartStep;
using windows::TComPtr;
using windows::TWindowsAudioCaptureDevice;
using windows::TWindowsCaptureDeviceManager;
using windows::TWindowsVideoCaptureDevice;

TVirtualCameraInstance AudioInstance(const std::string& key, const std::string& name,
                                     const std::string& wave_in_id) {
  TVirtualCameraInstance instance = CameraInstance(key, name, "PCM16 8000 1");
  instance.audio_input = true;
  instance.device_path = wave_in_id;
  return instance;
}

std::vector<std::string> NamesOf(TCaptureDeviceManager& registry) {
  std::vector<std::string> names;
  for (std::int32_t i = 0; i < registry.Count(); ++i)
    names.push_back(registry.GetDevice(i).Name());
  return names;
}

class WindowsRegistryTest : public capture_test::TMainThreadFixture {
 protected:
  TComApartment com_;
};

TEST_F(WindowsRegistryTest, WithoutDevicesOrWithoutAnEnumeratorTheRegistryIsEmpty) {
  TRegisteredCameras cameras({});
  TFailingDirectShowApi no_enumerator;
  no_enumerator.FailAt(TStartStep::SystemDeviceEnumerator, REGDB_E_CLASSNOTREG);
  TRegisteredCameras one({CameraInstance("Present", "Present")});
  TWindowsCaptureDeviceManager without_enumerator(no_enumerator);
  EXPECT_EQ(0, without_enumerator.Count());

  UnregisterVirtualCameraInstance("Present");
  TWindowsCaptureDeviceManager registry;
  EXPECT_EQ(0, registry.Count());
  EXPECT_TRUE(registry.GetDevicesByMediaType(TMediaType::Video).empty());
  EXPECT_EQ(nullptr, registry.DefaultVideoCaptureDevice());
  EXPECT_EQ(nullptr, registry.DefaultAudioCaptureDevice());
  EXPECT_EQ(nullptr, registry.GetDevicesByName("Present"));
}

TEST_F(WindowsRegistryTest, EntriesACrashedTestLeftAreGoneOnceTheNextTestRegistersItsOwn) {
  // What a test that crashed leaves in the prefix: its cameras and microphone still listed,
  // and an entry of another class under a key the next test uses.
  ASSERT_EQ(S_OK, RegisterVirtualCameraServer(testing_support::VirtualCameraDllPath()));
  ASSERT_EQ(S_OK, RegisterVirtualCameraInstance(CameraInstance("Left1", "Left camera")));
  ASSERT_EQ(S_OK, RegisterVirtualCameraInstance(AudioInstance("Left2", "Left microphone", "3")));
  auto foreign = CameraInstance("Next", "Left under the next key");
  foreign.clsid = L"{6C1E1B5E-0000-4000-8000-000000000003}";
  ASSERT_EQ(S_OK, RegisterVirtualCameraInstance(foreign));

  {
    TRegisteredCameras cameras({CameraInstance("Next", "Next camera")});
    TWindowsCaptureDeviceManager registry;
    EXPECT_EQ(std::vector<std::string>{"Next camera"}, NamesOf(registry));
  }
  TWindowsCaptureDeviceManager after;
  EXPECT_EQ(0, after.Count()) << "the fixture leaves nothing behind either";
}

TEST_F(WindowsRegistryTest, AudioInputsComeFirstThenCamerasTheFirstOfEachTheDefault) {
  // Registered cameras first, so that only the registry's own order can put audio first.
  TRegisteredCameras cameras(
      {CameraInstance("CamA", "Camera A"), CameraInstance("CamB", "Camera B"),
       AudioInstance("MicA", "Microphone A", "0"), AudioInstance("MicB", "Microphone B", "1")});
  TWindowsCaptureDeviceManager registry;
  ASSERT_EQ(4, registry.Count());
  const TMediaType expected[] = {TMediaType::Audio, TMediaType::Audio, TMediaType::Video,
                                 TMediaType::Video};
  for (std::int32_t i = 0; i < 4; ++i) {
    TCaptureDevice& device = registry.GetDevice(i);
    EXPECT_EQ(expected[i], device.MediaType()) << i;
    EXPECT_EQ(i == 0 || i == 2, device.IsDefault()) << i;
    if (expected[i] == TMediaType::Audio)
      EXPECT_NE(nullptr, dynamic_cast<TWindowsAudioCaptureDevice*>(&device)) << i;
    else
      EXPECT_NE(nullptr, dynamic_cast<TWindowsVideoCaptureDevice*>(&device)) << i;
  }
  EXPECT_EQ(&registry.GetDevice(0), registry.DefaultAudioCaptureDevice());
  EXPECT_EQ(&registry.GetDevice(2), registry.DefaultVideoCaptureDevice());
  const auto& video = registry.GetDevicesByMediaType(TMediaType::Video);
  ASSERT_EQ(2u, video.size());
  EXPECT_EQ(&registry.GetDevice(2), video[0]);
  EXPECT_EQ(&registry.GetDevice(3), video[1]);
}

TEST_F(WindowsRegistryTest, TextsComeFromTheDevicesBagAndAreReadAnewOnEveryCall) {
  auto described = CameraInstance("Described", "Described camera");
  described.description = "A camera with a description";
  TRegisteredCameras cameras({described, CameraInstance("Plain", "Plain camera"),
                              AudioInstance("Mic", "Microphone", "7")});
  TWindowsCaptureDeviceManager registry;
  ASSERT_EQ(3, registry.Count());
  TCaptureDevice* camera = registry.GetDevicesByName("described CAMERA");
  ASSERT_NE(nullptr, camera);
  EXPECT_EQ("virtual-camera:Described", camera->UniqueID());
  EXPECT_EQ("A camera with a description", camera->Description());
  TCaptureDevice* plain = registry.GetDevicesByName("Plain camera");
  ASSERT_NE(nullptr, plain);
  EXPECT_EQ("", plain->Description()) << "a bag without the value reads as empty text";
  TCaptureDevice* microphone = registry.GetDevicesByName("Microphone");
  ASSERT_NE(nullptr, microphone);
  EXPECT_EQ("7", microphone->UniqueID()) << "an audio input's id is its WaveInID";

  described.friendly_name = "Renamed camera";
  ASSERT_EQ(S_OK, RegisterVirtualCameraInstance(described));
  EXPECT_EQ("Renamed camera", camera->Name());
}

TEST_F(WindowsRegistryTest, OfTwoCamerasWithOneNameTheNameFindsTheOneListedLater) {
  TRegisteredCameras cameras(
      {CameraInstance("Twin1", "Twin camera"), CameraInstance("Twin2", "Twin camera")});
  TWindowsCaptureDeviceManager registry;
  ASSERT_EQ(2, registry.Count());
  EXPECT_EQ(&registry.GetDevice(1), registry.GetDevicesByName("Twin camera"));
  EXPECT_NE(registry.GetDevice(0).UniqueID(), registry.GetDevice(1).UniqueID());
}

TEST_F(WindowsRegistryTest, CameraWhoseFilterDoesNotBindIsListedAndEveryStartFails) {
  auto unknown_class = CameraInstance("NoClass", "Camera without a filter");
  unknown_class.clsid = L"{6C1E1B5E-0000-4000-8000-000000000002}";
  TRegisteredCameras cameras({unknown_class});
  TWindowsCaptureDeviceManager registry;
  ASSERT_EQ(1, registry.Count());
  auto* camera = dynamic_cast<TWindowsVideoCaptureDevice*>(
      registry.GetDevicesByName("Camera without a filter"));
  ASSERT_NE(nullptr, camera);
  for (int attempt = 0; attempt < 2; ++attempt) {
    camera->StartCapture();
    EXPECT_EQ(TCaptureDeviceState::Stopped, camera->State());
    EXPECT_EQ("The camera's capture filter could not be made (error 0x80040154).",
              camera->LastStartError());
  }
}

TEST_F(WindowsRegistryTest, ProgramRegistryListsTheSystemsDevicesAndThenTheTestCameras) {
  TRegisteredCameras cameras({CameraInstance("System", "System camera")});
  windows::RegisterVirtualTestCameras();
  TCaptureDeviceManager& registry = TCaptureDeviceManager::InternalGetCaptureDeviceManager();
  EXPECT_NE(nullptr, dynamic_cast<TWindowsCaptureDeviceManager*>(&registry));
  const std::vector<std::string> expected = {
      "System camera",         "Virtual Camera",          "Virtual Camera (YUY2)",
      "Virtual Camera (busy)", "Virtual Camera (silent)", "Virtual Camera (Full HD 60)",
      "Virtual Camera (4K)"};
  EXPECT_EQ(expected, NamesOf(registry));
  EXPECT_EQ(&registry.GetDevice(0), registry.DefaultVideoCaptureDevice());
  for (std::int32_t i = 1; i < registry.Count(); ++i)
    EXPECT_FALSE(registry.GetDevice(i).IsDefault());

  // The test cameras run through the real path.
  for (const auto& instance : windows::VirtualTestCameraInstances()) {
    if (instance.config.fault != virtual_camera::TVirtualCameraFault::None)
      continue;
    const std::string& name = instance.friendly_name;
    auto* camera = dynamic_cast<TWindowsVideoCaptureDevice*>(registry.GetDevicesByName(name));
    ASSERT_NE(nullptr, camera) << name;
    TFrameRecorder recorder(*camera, instance.config.format);
    camera->StartCapture();
    ASSERT_EQ(TCaptureDeviceState::Capturing, camera->State()) << camera->LastStartError();
    ASSERT_TRUE(recorder.WaitFor(2)) << name;
    EXPECT_EQ(0, recorder.Frames()[1].bad_pixels) << name << " " << recorder.Frames()[1].first_bad;
    camera->StopCapture();
  }
  auto* busy =
      dynamic_cast<TWindowsVideoCaptureDevice*>(registry.GetDevicesByName("Virtual Camera (busy)"));
  ASSERT_NE(nullptr, busy);
  busy->StartCapture();
  EXPECT_EQ(TCaptureDeviceState::Stopped, busy->State());
  EXPECT_EQ(0u, busy->LastStartError().find("The camera could not start"));
  TCaptureDeviceManager::UnInitialize();
}

// The AVI file's chunks of one kind (RIFF lists are entered), in file order.
std::vector<std::string> AviChunks(const std::string& file, const char* fourcc) {
  std::vector<std::string> chunks;
  std::size_t at = 12;  // after "RIFF" size "AVI "
  while (at + 8 <= file.size()) {
    const std::string id = file.substr(at, 4);
    const std::uint32_t size =
        static_cast<std::uint8_t>(file[at + 4]) | static_cast<std::uint8_t>(file[at + 5]) << 8 |
        static_cast<std::uint8_t>(file[at + 6]) << 16 |
        static_cast<std::uint32_t>(static_cast<std::uint8_t>(file[at + 7])) << 24;
    if (id == "LIST" || id == "RIFF") {
      at += 12;
      continue;
    }
    if (id == fourcc)
      chunks.push_back(file.substr(at + 8, size));
    at += 8 + size + (size & 1);
  }
  return chunks;
}

TEST_F(WindowsRegistryTest, AudioInputRecordsItsInputIntoTheAviFileNamedByFileName) {
  TRegisteredCameras cameras({AudioInstance("Recorder", "Recording microphone", "0")});
  TWindowsCaptureDeviceManager registry;
  auto* microphone =
      dynamic_cast<TWindowsAudioCaptureDevice*>(registry.DefaultAudioCaptureDevice());
  ASSERT_NE(nullptr, microphone);
  EXPECT_EQ("AVI files (*.avi)|*.avi", microphone->FilterString());

  microphone->StartCapture();
  EXPECT_EQ(TCaptureDeviceState::Stopped, microphone->State()) << "no file named";
  EXPECT_EQ("No file to record into was given.", microphone->LastStartError());

  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  // A file that cannot be made fails the start before the graph runs.
  microphone->SetFileName(runtime::Utf16ToUtf8(std::wstring(temp) + L"no such folder\\x.avi"));
  microphone->StartCapture();
  EXPECT_EQ(TCaptureDeviceState::Stopped, microphone->State());
  EXPECT_EQ("The recording file could not be made (error 0x80070003).",
            microphone->LastStartError());

  const std::wstring path = std::wstring(temp) + L"capture_test_recording.avi";
  DeleteFileW(path.c_str());
  microphone->SetFileName(runtime::Utf16ToUtf8(path));
  microphone->StartCapture();
  ASSERT_EQ(TCaptureDeviceState::Capturing, microphone->State()) << microphone->LastStartError();
  // Four buffers of a tenth of a second reach the multiplexer, then the recording stops.
  auto* filter = microphone->CaptureFilter();
  ASSERT_NE(nullptr, filter);
  auto status = TComPtr<IBaseFilter>(filter).As<IVirtualCameraStatus>(IID_IVirtualCameraStatus);
  ASSERT_TRUE(status);
  ASSERT_EQ(S_OK, status->WaitDelivered(4, 30000));
  microphone->StopCapture();
  EXPECT_EQ(TCaptureDeviceState::Stopped, microphone->State());

  std::ifstream in(runtime::Utf16ToUtf8(path), std::ios::binary | std::ios::ate);
  std::string file(static_cast<std::size_t>(std::max<std::streamoff>(0, in.tellg())), '\0');
  in.seekg(0);
  in.read(file.data(), static_cast<std::streamsize>(file.size()));
  ASSERT_GE(file.size(), 12u);
  EXPECT_EQ("RIFF", file.substr(0, 4));
  EXPECT_EQ("AVI ", file.substr(8, 4));
  const auto formats = AviChunks(file, "strf");
  ASSERT_EQ(1u, formats.size());
  ASSERT_GE(formats[0].size(), 16u);
  WAVEFORMATEX wave{};
  std::memcpy(&wave, formats[0].data(), 16);
  EXPECT_EQ(WAVE_FORMAT_PCM, wave.wFormatTag);
  EXPECT_EQ(1, wave.nChannels);
  EXPECT_EQ(8000u, wave.nSamplesPerSec);
  EXPECT_EQ(16, wave.wBitsPerSample);
  const auto headers = AviChunks(file, "strh");
  ASSERT_EQ(1u, headers.size());
  EXPECT_EQ("auds", headers[0].substr(0, 4));
  // The recorded samples are the input's, from its first sample on, and the index lists every
  // chunk.
  const auto chunks = AviChunks(file, "00wb");
  std::string samples;
  for (const auto& chunk : chunks)
    samples += chunk;
  ASSERT_GE(samples.size(), 4u * 800 * 2);
  for (std::size_t i = 0; i < samples.size() / 2; ++i) {
    const auto value =
        static_cast<std::int16_t>(static_cast<std::uint8_t>(samples[2 * i]) |
                                  static_cast<std::uint8_t>(samples[2 * i + 1]) << 8);
    ASSERT_EQ(AudioSample(i, 0), value) << "sample " << i;
  }
  const auto index = AviChunks(file, "idx1");
  ASSERT_EQ(1u, index.size());
  EXPECT_EQ(chunks.size() * 16, index[0].size());
  // The RIFF size covers the whole file.
  const std::uint32_t riff = static_cast<std::uint8_t>(file[4]) |
                             static_cast<std::uint8_t>(file[5]) << 8 |
                             static_cast<std::uint8_t>(file[6]) << 16 |
                             static_cast<std::uint32_t>(static_cast<std::uint8_t>(file[7])) << 24;
  EXPECT_EQ(file.size() - 8, riff);
  DeleteFileW(path.c_str());
}

}  // namespace
}  // namespace capture
