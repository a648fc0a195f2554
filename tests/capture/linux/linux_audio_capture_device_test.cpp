// The Linux audio input: listed like a camera, and recording a WAV file between start and stop.
#include "capture/linux/linux_audio_capture_device.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "capture/linux/pipeline_start.h"
#include "capture/linux/support/test_camera_registry.h"
#include "support/scratch_dir.h"

namespace capture::testing {
namespace {

using LinuxMicrophoneTest = TTestCameraRegistryFixture;

TLinuxAudioCaptureDevice& Microphone(TCaptureDevice* device) {
  auto* microphone = dynamic_cast<TLinuxAudioCaptureDevice*>(device);
  if (microphone == nullptr)
    throw std::runtime_error("the test microphone is not listed");
  return *microphone;
}

std::uint32_t Little32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
         static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

// The recording is a whole WAV file of the input's format once stopped.
TEST_F(LinuxMicrophoneTest, RecordsTheInputAsAWavFileBetweenStartAndStop) {
  TLinuxAudioCaptureDevice& microphone = Microphone(Device("/test-cameras/microphone"));
  const testsupport::TScratchDir scratch("microphone");
  microphone.SetFileName(scratch.File("recording.wav"));
  microphone.StartCapture();
  ASSERT_EQ(microphone.State(), TCaptureDeviceState::Capturing) << microphone.LastStartError();
  microphone.StopCapture();
  EXPECT_EQ(microphone.State(), TCaptureDeviceState::Stopped);

  std::ifstream file(scratch.File("recording.wav"), std::ios::binary);
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                                        std::istreambuf_iterator<char>());
  ASSERT_GT(bytes.size(), 12u);
  EXPECT_EQ(std::memcmp(bytes.data(), "RIFF", 4), 0);
  EXPECT_EQ(Little32(bytes, 4), bytes.size() - 8);
  EXPECT_EQ(std::memcmp(bytes.data() + 8, "WAVE", 4), 0);
  // The chunks, the format's and the samples' among them, each within the file.
  bool format_seen = false;
  std::size_t samples = 0;
  for (std::size_t at = 12; at + 8 <= bytes.size();) {
    const std::string id(reinterpret_cast<const char*>(&bytes[at]), 4);
    const std::uint32_t size = Little32(bytes, at + 4);
    if (id == "fmt ") {
      format_seen = true;
      EXPECT_EQ(bytes[at + 8 + 2], 1);                 // one channel
      EXPECT_EQ(Little32(bytes, at + 8 + 4), 48000u);  // samples per second
      EXPECT_EQ(bytes[at + 8 + 14], 16);               // bits per sample
    } else if (id == "data") {
      samples = size / 2;
      EXPECT_LE(at + 8 + size, bytes.size());
    }
    at += 8 + size + size % 2;
  }
  EXPECT_TRUE(format_seen);
  EXPECT_GT(samples, 0u);
}

TEST_F(LinuxMicrophoneTest, StartWithoutAPlaceForTheFileFailsWithItsReason) {
  TLinuxAudioCaptureDevice& microphone = Microphone(Device("/test-cameras/microphone"));
  microphone.StartCapture();
  EXPECT_EQ(microphone.State(), TCaptureDeviceState::Stopped);
  EXPECT_EQ(microphone.LastStartError(), TLinuxAudioCaptureDevice::kNoFileName);

  const testsupport::TScratchDir scratch("microphone");
  microphone.SetFileName(scratch.File("missing/recording.wav"));
  microphone.StartCapture();
  EXPECT_EQ(microphone.State(), TCaptureDeviceState::Stopped);
  EXPECT_TRUE(microphone.LastStartError().starts_with(kSourceNotStarted))
      << microphone.LastStartError();
}

}  // namespace
}  // namespace capture::testing
