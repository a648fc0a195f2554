// The Motion JPEG decoders of the Windows back end and of the virtual camera, against each
// other and against the pattern: the camera's pictures (pieced together from strips) decode to
// the pattern; the decoder refuses what it cannot or must not decode and leaves the rows as
// they were; the camera encodes only the strips it has not kept.
#include "capture/windows/mjpeg/mjpeg_frame_decoder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "capture/windows/support/registered_cameras.h"
#include "capture/windows/virtual_camera/jpeg_pattern_writer.h"
#include "capture/windows/virtual_camera/virtual_camera_config.h"
#include "capture/windows/virtual_camera/virtual_camera_pattern.h"

namespace {

using capture::windows::TBgrxRows;
using capture::windows::TMjpegFrameDecoder;
using namespace capture::virtual_camera;

std::vector<std::uint8_t> Jpeg(TJpegPatternWriter& writer, const TVirtualCameraFormat& format,
                               std::uint32_t frame) {
  std::vector<std::uint8_t> jpeg(static_cast<std::size_t>(format.ImageSize()));
  const long length = writer.Write(frame, jpeg.data(), static_cast<long>(jpeg.size()));
  jpeg.resize(static_cast<std::size_t>(std::max(length, 0L)));
  return jpeg;
}

struct TDecoded {
  std::vector<std::uint8_t> rows;
  TBgrxRows place;
};

TDecoded Rows(int width, int height, bool bottom_up, std::uint8_t fill = 0x5A) {
  TDecoded d;
  d.rows.assign(static_cast<std::size_t>(width) * 4 * static_cast<std::size_t>(height), fill);
  d.place = {d.rows.data(), d.rows.size(), width, height, static_cast<std::size_t>(width) * 4,
             bottom_up};
  return d;
}

// The decoded picture's pixel (x, y), counted from the top, as RGB.
TRgb At(const TDecoded& d, int x, int y) {
  const int row = d.place.bottom_up ? d.place.height - 1 - y : y;
  const std::uint8_t* p = d.rows.data() + d.place.stride * static_cast<std::size_t>(row) +
                          static_cast<std::size_t>(x) * 4;
  return {p[2], p[1], p[0]};
}

// The frame number the picture shows, and its mean difference per channel from that frame.
double Difference(const TDecoded& d, std::uint32_t& counter) {
  const int w = d.place.width, h = d.place.height;
  counter = ReadCounter(w, h, w, h, [&](int x, int y) { return static_cast<int>(At(d, x, y).r); });
  double sum = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const TRgb c = PatternRgb(w, h, counter, x, y);
      const TRgb p = At(d, x, y);
      sum += std::abs(p.r - c.r) + std::abs(p.g - c.g) + std::abs(p.b - c.b);
    }
  }
  return sum / (3.0 * w * h);
}

class MjpegTest : public ::testing::Test {
 protected:
  capture::testing_support::TComApartment com_;
};

TEST_F(MjpegTest, TheCamerasPiecedPicturesDecodeToThePatternInBothRowOrders) {
  // Sizes whose strips and blocks divide evenly, and ones that leave a part strip and part block.
  const char* formats[] = {"MJPG 320x240 30", "MJPG 1000x600 30", "MJPG 1920x1080 30",
                           "MJPG 3840x2160 30"};
  for (const char* text : formats) {
    SCOPED_TRACE(text);
    const TVirtualCameraFormat format = *ParseFormat(text);
    TJpegPatternWriter writer(format);
    TMjpegFrameDecoder decoder;
    ASSERT_TRUE(decoder.Ready());
    // The first frames, the cycle's turn (strips come from the cache) and a late frame.
    for (const std::uint32_t frame : {0u, 1u, 63u, 64u, 65u, 1000u}) {
      SCOPED_TRACE("frame " + std::to_string(frame));
      const std::vector<std::uint8_t> jpeg = Jpeg(writer, format, frame);
      ASSERT_FALSE(jpeg.empty());
      for (const bool bottom_up : {false, true}) {
        TDecoded d = Rows(format.width, format.height, bottom_up);
        ASSERT_EQ(S_OK, decoder.Decode(jpeg.data(), jpeg.size(), d.place));
        std::uint32_t counter = 0;
        EXPECT_LE(Difference(d, counter), 2.0);
        EXPECT_EQ(frame, counter);
        EXPECT_EQ(0xFF, d.rows[3]) << "opaque";
      }
    }
  }
}

TEST_F(MjpegTest, AfterTheCycleTheCameraEncodesOnlyTheCountersStrips) {
  const TVirtualCameraFormat format = *ParseFormat("MJPG 3840x2160 30");
  TJpegPatternWriter writer(format);
  for (std::uint32_t frame = 0; frame < 64; ++frame)
    ASSERT_FALSE(Jpeg(writer, format, frame).empty());
  const std::uint64_t before = writer.StripsEncoded();
  for (std::uint32_t frame = 64; frame < 128; ++frame)
    ASSERT_FALSE(Jpeg(writer, format, frame).empty());
  // The counter band's strips alike, and the one it shares with the bars: two a frame.
  EXPECT_LE(writer.StripsEncoded() - before, 64u * 2);
}

TEST_F(MjpegTest, PicturesThatCannotOrMustNotBeDecodedAreRefusedAndTheRowsKept) {
  const TVirtualCameraFormat format = *ParseFormat("MJPG 320x240 30");
  TJpegPatternWriter writer(format);
  const std::vector<std::uint8_t> good = Jpeg(writer, format, 5);
  ASSERT_FALSE(good.empty());
  const TVirtualCameraFormat larger = *ParseFormat("MJPG 640x480 30");
  TJpegPatternWriter larger_writer(larger);
  const std::vector<std::uint8_t> other_size = Jpeg(larger_writer, larger, 5);

  std::vector<std::uint8_t> no_start = good;
  no_start[1] = 0;
  std::vector<std::uint8_t> header_only(good.begin(), good.begin() + 40);
  std::vector<std::uint8_t> garbage(4096);
  for (std::size_t i = 0; i < garbage.size(); ++i)
    garbage[i] = static_cast<std::uint8_t>(i * 131 + 7);
  garbage[0] = 0xFF;
  garbage[1] = 0xD8;  // looks like a JPEG at first

  const struct {
    const char* name;
    const std::vector<std::uint8_t>* data;
    std::size_t length;  // of data, when less than all
    int width;
    int height;
    std::size_t room;  // bytes of rows offered, 0 for enough
    HRESULT expected;  // S_FALSE: any failure
  } cases[] = {
      {"nothing", &good, 0, 320, 240, 0, WINCODEC_ERR_UNKNOWNIMAGEFORMAT},
      {"no start-of-image marker", &no_start, 0, 320, 240, 0, WINCODEC_ERR_UNKNOWNIMAGEFORMAT},
      {"the headers only", &header_only, 0, 320, 240, 0, S_FALSE},
      {"garbage after the marker", &garbage, 0, 320, 240, 0, S_FALSE},
      {"a picture of another size", &other_size, 0, 320, 240, 0, WINCODEC_ERR_WRONGSTATE},
      {"rows too small for the size", &good, 0, 320, 240, 320 * 4 * 239, E_INVALIDARG},
  };
  TMjpegFrameDecoder decoder;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TDecoded d = Rows(c.width, c.height, true);
    if (c.room)
      d.place.size = c.room;
    const std::size_t length =
        std::string(c.name) == "nothing" ? 0 : (c.length ? c.length : c.data->size());
    const HRESULT hr = decoder.Decode(c.data->data(), length, d.place);
    if (c.expected == S_FALSE)
      EXPECT_TRUE(FAILED(hr)) << std::hex << hr;
    else
      EXPECT_EQ(c.expected, hr) << std::hex << hr;
    bool kept = true;
    for (const std::uint8_t byte : d.rows)
      kept = kept && byte == 0x5A;
    EXPECT_TRUE(kept) << "the rows were written";
  }
  // And the good one still decodes after them.
  TDecoded d = Rows(320, 240, true);
  EXPECT_EQ(S_OK, decoder.Decode(good.data(), good.size(), d.place));
}

}  // namespace
